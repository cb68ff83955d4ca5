// Program entry point.
#include "platform/win/textio.h"

int main() {
    qvplat::UseClassicLocale();
    return 0;
}
