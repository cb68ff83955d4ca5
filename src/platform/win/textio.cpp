#include "platform/win/textio.h"

#include <clocale>
#include <cstring>

namespace qvplat {

char* ReadTextLine(char* buffer, int size, FILE* file) {
    if (!buffer || size <= 0 || !file) return nullptr;
    if (!fgets(buffer, size, file)) return nullptr;
    size_t n = strlen(buffer);
    if (n >= 2 && buffer[n - 2] == '\r' && buffer[n - 1] == '\n') {
        buffer[n - 2] = '\n';
        buffer[n - 1] = '\0';
    } else if (n >= 1 && buffer[n - 1] == '\r') {
        // A CR that ends the buffer: drop it if a LF or the end of the file follows.
        int next = fgetc(file);
        if (next == '\n' || next == EOF)
            buffer[n - 1] = next == '\n' ? '\n' : '\0';
        else
            ungetc(next, file);
    }
    return buffer;
}

void UseClassicLocale() {
    setlocale(LC_ALL, "C");
}

} // namespace qvplat
