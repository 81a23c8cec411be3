/* Preloaded into tcpdump inside the tests' user namespaces. Such a namespace denies setgroups,
   and tcpdump, running as root there, sets the group list of the user it drops to (-Z root)
   before it captures; the capture does not depend on that list. */
#include <grp.h>

int setgroups(size_t count, gid_t const *list)
{
    (void)count;
    (void)list;
    return 0;
}

int initgroups(char const *user, gid_t group)
{
    (void)user;
    (void)group;
    return 0;
}
