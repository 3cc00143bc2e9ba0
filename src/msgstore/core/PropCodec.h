#pragma once
// Conversion between the service's values and the SPropValue form handed to callers.
#include <vector>

#include "msgstore/core/PropValue.h"

namespace msgstore {

// Fills `out` from `v`; variable parts are allocated as children of `parent`.
mapi::SCODE toSPropValue(const PropValue& v, mapi::SPropValue& out, void* parent);
// An error-typed value for `tag` (PT_ERROR with `code`).
void setErrorValue(mapi::ULONG tag, mapi::SCODE code, mapi::SPropValue& out);
// Reads a caller's value; false for types the service cannot store or a malformed value.
bool fromSPropValue(const mapi::SPropValue& in, PropValue& out);

// Allocates an array of values (a parent block) for `values`; missing entries (nullopt) become
// error values with MAPI_E_NOT_FOUND under the requested tags.
mapi::SCODE makePropArray(const std::vector<mapi::ULONG>& tags, const std::vector<std::optional<PropValue>>& values,
                          mapi::SPropValue** out);

// The tags of a caller's tag array (null gives nothing).
std::vector<mapi::ULONG> tagList(const mapi::SPropTagArray* tags);
// Allocates a tag array with `tags`.
mapi::SCODE makeTagArray(const std::vector<mapi::ULONG>& tags, mapi::SPropTagArray** out);
// Allocates a problem array, or sets *out to null when there are no problems.
mapi::SCODE makeProblems(const std::vector<mapi::SPropProblem>& problems, mapi::SPropProblemArray** out);

} // namespace msgstore
