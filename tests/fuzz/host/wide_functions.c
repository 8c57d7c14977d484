/* The C library's wide functions for 16-bit units. The host's own work on 32-bit units, so the
 * pure rules, built with -fshort-wchar, are linked against these; check_symbols.sh makes sure
 * no other is. swprintf follows mingw's: a cut text is terminated, and the length it needed is
 * returned, so that a caller adding it to a position overruns as it would on Windows. */
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

_Static_assert(sizeof(wchar_t) == 2, "built with -fshort-wchar");

size_t wcslen(const wchar_t* s) {
    size_t n = 0;
    while (s[n] != 0) {
        ++n;
    }
    return n;
}

wchar_t* wcscpy(wchar_t* to, const wchar_t* from) {
    size_t i = 0;
    for (; from[i] != 0; ++i) {
        to[i] = from[i];
    }
    to[i] = 0;
    return to;
}

wchar_t* wcsncpy(wchar_t* to, const wchar_t* from, size_t n) {
    size_t i = 0;
    for (; i < n && from[i] != 0; ++i) {
        to[i] = from[i];
    }
    for (; i < n; ++i) {
        to[i] = 0;
    }
    return to;
}

wchar_t* wcscat(wchar_t* to, const wchar_t* from) {
    wcscpy(to + wcslen(to), from);
    return to;
}

int wcsncmp(const wchar_t* a, const wchar_t* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) {
            return (unsigned)a[i] < (unsigned)b[i] ? -1 : 1;
        }
        if (a[i] == 0) {
            return 0;
        }
    }
    return 0;
}

int wcscmp(const wchar_t* a, const wchar_t* b) {
    return wcsncmp(a, b, (size_t)-1);
}

wchar_t* wcschr(const wchar_t* s, wchar_t c) {
    for (;; ++s) {
        if (*s == c) {
            return (wchar_t*)s;
        }
        if (*s == 0) {
            return NULL;
        }
    }
}

wchar_t* wcsrchr(const wchar_t* s, wchar_t c) {
    const wchar_t* found = NULL;
    for (;; ++s) {
        if (*s == c) {
            found = s;
        }
        if (*s == 0) {
            return (wchar_t*)found;
        }
    }
}

wchar_t* wcspbrk(const wchar_t* s, const wchar_t* set) {
    for (; *s != 0; ++s) {
        if (wcschr(set, *s) != NULL) {
            return (wchar_t*)s;
        }
    }
    return NULL;
}

wchar_t* wmemcpy(wchar_t* to, const wchar_t* from, size_t n) {
    memcpy(to, from, n * sizeof *to);
    return to;
}

wchar_t* wmemchr(const wchar_t* s, wchar_t c, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (s[i] == c) {
            return (wchar_t*)(s + i);
        }
    }
    return NULL;
}

/* The output of one swprintf: units past the room are counted, not written. */
struct Output {
    wchar_t* text;
    size_t room;
    size_t used;
};

static void PutUnit(struct Output* out, wchar_t c) {
    if (out->room > 0 && out->used + 1 < out->room) {
        out->text[out->used] = c;
    }
    ++out->used;
}

/* The conversions the program uses: %d, %u, %X (with flags, width and 'l', 32 bits as on
 * Windows), %ls and %s (wide, as mingw's wide functions take them), with a precision. */
int swprintf(wchar_t* text, size_t room, const wchar_t* format, ...) {
    struct Output out = {text, room, 0};
    va_list args;
    va_start(args, format);
    for (const wchar_t* f = format; *f != 0; ++f) {
        if (*f != L'%') {
            PutUnit(&out, *f);
            continue;
        }
        ++f;
        if (*f == L'%') {
            PutUnit(&out, L'%');
            continue;
        }
        char conversion[32] = "%";
        size_t at = 1;
        while (*f == L'0' || *f == L'-' || *f == L'+' || *f == L' ') {
            conversion[at++] = (char)*f++;
        }
        while (*f >= L'0' && *f <= L'9' && at < 20) {
            conversion[at++] = (char)*f++;
        }
        int precision = -1;
        if (*f == L'.') {
            ++f;
            if (*f == L'*') {
                precision = va_arg(args, int);
                ++f;
            } else {
                precision = 0;
                while (*f >= L'0' && *f <= L'9') {
                    precision = precision * 10 + (*f++ - L'0');
                }
            }
        }
        int isLong = 0;
        while (*f == L'l' || *f == L'h') {
            isLong = isLong || *f == L'l';
            ++f;
        }
        if (*f == L's') {
            const wchar_t* s = va_arg(args, const wchar_t*);
            for (int i = 0; s[i] != 0 && (precision < 0 || i < precision); ++i) {
                PutUnit(&out, s[i]);
            }
            continue;
        }
        if (*f != L'd' && *f != L'u' && *f != L'X' && *f != L'x') {
            va_end(args);
            return -1;
        }
        conversion[at++] = (char)*f;
        conversion[at] = 0;
        char number[64];
        /* A long is 32 bits on Windows: the value is cut to that, as it would print there. */
        if (*f == L'd') {
            snprintf(number, sizeof number, conversion,
                     isLong ? (int)va_arg(args, long) : va_arg(args, int));
        } else {
            snprintf(number, sizeof number, conversion,
                     isLong ? (unsigned)va_arg(args, unsigned long) : va_arg(args, unsigned));
        }
        for (const char* c = number; *c != 0; ++c) {
            PutUnit(&out, (wchar_t)*c);
        }
    }
    va_end(args);
    if (room > 0) {
        text[out.used < room ? out.used : room - 1] = 0;
    }
    return (int)out.used;
}
