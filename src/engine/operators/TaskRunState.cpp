/*
 * Defines the constructor and destructor where CDataIO is a complete type, which the unique_ptr
 * member needs to delete it.
 */
#include "engine/operators/TaskRunState.h"

#include "dataio/DataIO.h"

TaskRunState::TaskRunState() = default;

TaskRunState::~TaskRunState() = default;
