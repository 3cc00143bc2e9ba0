/*
 * Gives the interface's virtual destructor its one out-of-line definition.
 */
#include "common/archive/IArchiveFile.h"

IArchiveFile::~IArchiveFile() = default;
