// Fuzzes the configuration reader: any input loads whole or not at all, and a tree that loads
// writes out as text that loads back to the same text.
#include "conf.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string write_tree(const CONF_node *tree)
{
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    if (!out || !CONF_write(tree, out))
        abort();
    fclose(out);
    std::string s(text, size);
    free(text);
    return s;
}

CONF_node *load_text(const std::string &text)
{
    CONF_node *tree = CONF_alloc();
    FILE *in = fmemopen((void *)text.data(), text.size(), "r");
    BOOL ok = in && CONF_load(tree, in);
    if (in)
        fclose(in);
    if (!ok) {
        CONF_free(tree);
        return nullptr;
    }
    return tree;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    CONF_node *tree = load_text(std::string((const char *)data, size));
    if (!tree)
        return 0;
    std::string once = write_tree(tree);
    CONF_free(tree);
    CONF_node *again = load_text(once);
    if (!again)
        abort();
    if (write_tree(again) != once)
        abort();
    CONF_free(again);
    return 0;
}
