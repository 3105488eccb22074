#include <cstdio>

int main() {
    // The MCP server's protocol loop is not built yet.
    std::fputs("QuillmoorMCP: the MCP server is not available in this build yet.\n", stderr);
    return 1;
}
