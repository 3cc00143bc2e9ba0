/*
 * Holds the virtual destructor through which a row can be deleted by interface pointer.
 */
#include "engine/interfaces/InterfaceItemDlg.h"

CInterfaceItemDlg::~CInterfaceItemDlg() = default;
