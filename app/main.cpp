#include <cstdio>

int main()
{
    std::puts("user_applet: the main window is not built yet");
    return 0;
}
