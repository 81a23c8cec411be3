// Placeholder program entry; the real option tables and front end replace it.
#include <clocale>

int main(int, char **)
{
    std::setlocale(LC_ALL, "");
    return 0;
}
