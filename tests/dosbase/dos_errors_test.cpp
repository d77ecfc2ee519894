#include "platform/dosbase/dos_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace voltab::dosbase {
namespace {

// What 59h says of a call that failed: a drive fault behind int 24h's failure (83) by its
// errno, so that a share out of reach (temporary) is told from a directory that is gone (not
// found) and a broken one; other errors as themselves.
TEST(ExtendedError, OfEachKindOfFailure) {
    struct Case {
        uint16_t dos_code;
        int fault;
        uint16_t code;
        uint8_t error_class;
    };
    const Case cases[] = {
        {83, ETIMEDOUT, 21, error_class::temporary}, {83, ENOTCONN, 21, error_class::temporary},
        {83, EHOSTDOWN, 21, error_class::temporary}, {83, ECONNRESET, 21, error_class::temporary},
        {83, ENOENT, 21, error_class::not_found},    {83, ENOTDIR, 21, error_class::not_found},
        {83, ENOMEDIUM, 21, error_class::media},     {83, EROFS, 19, error_class::media},
        {83, EIO, 31, error_class::hardware},        {83, ESTALE, 31, error_class::unknown},
        {2, 0, 2, error_class::not_found},           {3, 0, 3, error_class::not_found},
        {5, 0, 5, error_class::application},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dos_code) + " errno " + std::to_string(c.fault));
        const ExtendedError e = extended_error_of(c.dos_code, c.fault);
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.error_class, c.error_class);
    }
}

}  // namespace
}  // namespace voltab::dosbase
