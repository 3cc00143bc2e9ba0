#pragma once
// One interactive client per user: the first start holds the client's named mutex and listens
// on its window class; a later interactive start asks it to come to the front and ends.
#include "platform/lock/NamedMutex.h"

enum class InstanceCheck { GoOn, End };

// Takes the mutex into `mutex` (initially owned). When another client holds it, that client's
// window gets "activate" (waiting a little for a window that is still being made) and the
// answer is End; so is it when the mutex cannot be made at all.
InstanceCheck checkSingleInstance(platform::lock::NamedMutex& mutex);
