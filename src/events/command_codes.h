// The command codes (a script line's first integer argument) that more than one part of the interpreter
// recognises by number, and the codes the pre-compiler gives the compiled forms.
#pragma once

#include <cstdint>

namespace tarn::command_code {

inline constexpr int32_t kComment = 103;
inline constexpr int32_t kDebugText = 106;
inline constexpr int32_t kClearDebugText = 107;
inline constexpr int32_t kIntegerBranch = 111;
inline constexpr int32_t kVariableOperation = 121;
inline constexpr int32_t kLoop = 170;
inline constexpr int32_t kLoopTimes = 179;
inline constexpr int32_t kLabel = 212;
inline constexpr int32_t kJumpToLabel = 213;
inline constexpr int32_t kDatabaseOperation = 250;
inline constexpr int32_t kCaseMarker = 401;
inline constexpr int32_t kElseMarker = 420;
inline constexpr int32_t kLoopEnd = 498;
inline constexpr int32_t kBranchEnd = 499;

// Codes from here on are compiled forms, which only the pre-compiler writes.
inline constexpr int32_t kFirstFastCode = 100000;
inline constexpr int32_t kFastBranch = 111000;
inline constexpr int32_t kFastVariableOperation = 210000;
inline constexpr int32_t kFastDatabaseOperation = 250100;
inline constexpr int32_t kFastElseMarker = 420000;

} // namespace tarn::command_code
