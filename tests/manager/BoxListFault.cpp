// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoxListFault.h"

#include <dlfcn.h>

#include <cstdlib>

namespace {

enum class Mode { Pass, Fail, Serve };
// Shared by every intercepted call until a test changes it; Pass by default.
Mode g_mode = Mode::Pass;
int g_result = 0;
// Counts every call to box_get_list, in every mode.
int g_calls = 0;
std::vector<box_info> g_records;

using GetList = int (*)(int, box_info_list **);
using Destroy = int (*)(box_info_list *);

template<typename F>
F next(const char *name)
{
    // RTLD_NEXT finds the next definition after this one, which is the library's.
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// Served lists are allocated here and carry this tag in their first flag
// byte slot past the used ones, so destroy can tell them from the library's.
constexpr unsigned char ServedTag = 0xA5;

} // namespace

void BoxListFault::passThrough() { g_mode = Mode::Pass; }
void BoxListFault::failWith(int result) { g_mode = Mode::Fail; g_result = result; }
void BoxListFault::serve(const std::vector<box_info> &records) { g_mode = Mode::Serve; g_records = records; }
int BoxListFault::calls() { return g_calls; }

extern "C" int box_get_list(int selector, box_info_list **head)
{
    ++g_calls;
    switch (g_mode) {
    case Mode::Fail:
        return g_result;
    // Each call builds a fresh list from the records. calloc zeroes every node, so the last node's
    // next is null. No records gives a null head and 0.
    case Mode::Serve: {
        box_info_list *first = nullptr;
        box_info_list **tail = &first;
        for (const box_info &rec : g_records) {
            auto *node = static_cast<box_info_list *>(std::calloc(1, sizeof(box_info_list)));
            node->info = rec;
            // The tag overwrites the copy's last flag byte.
            node->info.flags[BOX_FLAGS_SIZE - 1] = ServedTag;
            *tail = node;
            tail = &node->next;
        }
        *head = first;
        return 0;
    }
    case Mode::Pass:
        break;
    }
    // The library's function is looked up once, on the first pass-through call.
    static const GetList real = next<GetList>("box_get_list");
    return real(selector, head);
}

extern "C" int box_info_list_destroy(box_info_list *head)
{
    // A list whose first node carries the tag is freed here node by node. A null or untagged head
    // goes to the library.
    if (head && head->info.flags[BOX_FLAGS_SIZE - 1] == ServedTag) {
        while (head) {
            box_info_list *next = head->next;
            std::free(head);
            head = next;
        }
        return 0;
    }
    static const Destroy real = next<Destroy>("box_info_list_destroy");
    return real(head);
}
