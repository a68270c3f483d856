/* A stand-in for the host library: its print function records the lines it is given. */
#pragma once

#include <stdint.h>

#if defined(_WIN32)
#define QVT_API   __declspec(dllexport)
#define QVT_CDECL __cdecl
#else
#define QVT_API   __attribute__((visibility("default")))
#define QVT_CDECL __attribute__((cdecl))
#endif

extern "C" {
QVT_API void QVT_CDECL QVTI_print(int kind, const char *tag, const char *text);
QVT_API void qvt_clear(void);
QVT_API uint32_t qvt_line_count(void);
QVT_API int qvt_last_kind(void);
QVT_API const char *qvt_last_tag(void);
QVT_API const char *qvt_last_text(void);
}
