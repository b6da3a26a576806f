/*
 * Hands the process to runApp and returns its result as the exit code.
 */
#include "app/KsChoreon.h"

int main(int argc, char** argv)
{
    return ks::fw::runApp<ks::KsChoreon>("KsChoreon", argc, argv, ks::KsChoreon::prepareSettings);
}
