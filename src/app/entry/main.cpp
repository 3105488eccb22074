#include "app/entry/app_entry.h"

int main(int argc, char** argv) {
    return quillmoor::runQuillmoor(argc, argv);
}
