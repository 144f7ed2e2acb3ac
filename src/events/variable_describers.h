// Variable references in words: the long and the short description of a VariableId, and the event-code predicate.
#pragma once

#include <cstdint>
#include <string>

#include "data/common_event.h"
#include "data/database.h"

namespace tarn {

// The common-event context of a description: a map event (where common self variables do not work),
// no particular common event, or the number of the common event whose self-variable names are used.
inline constexpr int32_t kDescribeInMapEvent = -10;
inline constexpr int32_t kDescribeNoCommonEvent = -1;

// `DescribeVariableId`: the id in decimal, " = ", and what it addresses. `commonEvents` may be null.
std::string DescribeVariableId(int32_t id, const Database& user, const Database& system, const Database& variable,
                               bool literal, int32_t commonNumber, const CommonEventList* commonEvents);

// `DescribeVariableIdShort`: `expectedKind` 0 an integer, 1 a string, else either.
std::string DescribeVariableIdShort(int32_t id, const Database& user, const Database& system, const Database& variable,
                                    int32_t expectedKind, int32_t commonNumber, const CommonEventList* commonEvents);

// `EventCodePredicate`: false for the codes of comments, markers and a few flow commands.
bool EventCodePredicate(int32_t code);

} // namespace tarn
