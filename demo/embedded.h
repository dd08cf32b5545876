// Files of res/ that the build turns into byte arrays.
#ifndef SQZ_EMBEDDED_H
#define SQZ_EMBEDDED_H

#include <cstddef>

extern const unsigned char kWelcomeText[];
extern const std::size_t kWelcomeTextSize;

extern const unsigned char kAppIconPng[];
extern const std::size_t kAppIconPngSize;

#endif
