/*
 * Keeps the latest printed line and a running count in file-level state, so a test calls
 * qvt_clear, runs the code that prints, then reads the count and the last kind, tag and text.
 */
#include "fake_host.h"

#include <cstdio>

namespace {
uint32_t g_lines = 0;
int g_kind = 0;
char g_tag[64];
char g_text[256];
} // namespace

extern "C" {

void QVT_CDECL QVTI_print(int kind, const char *tag, const char *text) {
    ++g_lines;
    g_kind = kind;
    // A tag longer than 63 characters is cut, and so is a text longer than 255.
    std::snprintf(g_tag, sizeof g_tag, "%s", tag);
    std::snprintf(g_text, sizeof g_text, "%s", text);
}

void qvt_clear(void) {
    g_lines = 0;
    g_kind = 0;
    g_tag[0] = '\0';
    g_text[0] = '\0';
}

uint32_t qvt_line_count(void) { return g_lines; }
int qvt_last_kind(void) { return g_kind; }
const char *qvt_last_tag(void) { return g_tag; }
const char *qvt_last_text(void) { return g_text; }
}
