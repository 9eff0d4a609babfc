#include <QCoreApplication>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-v") == 0) {
            std::printf("testerui %s\n", TESTERUI_VERSION);
            return 0;
        }
    }
    QCoreApplication app(argc, argv);
    std::printf("testerui %s: the tester has no screens yet\n", TESTERUI_VERSION);
    return 0;
}
