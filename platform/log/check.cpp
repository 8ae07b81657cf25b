/*
 * Turns a failed PJ_CHECK into an error line, written before the abort so that the message gets
 * out.
 */
#include "platform/log/check.h"

#include <cstdlib>

#include "platform/log/log.h"

namespace engine::detail {

bool CheckFailed(const char* condition, const char* file, int line, const std::string& message) {
    log::Error("check failed: {} ({}:{}): {}", condition, file, line, message);
    if (PJ_DEV_BUILD) std::abort();
    return false;
}

}  // namespace engine::detail
