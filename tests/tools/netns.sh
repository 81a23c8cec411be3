#!/bin/sh
# Runs a command inside the private network namespace it was started in (unshare -rn): loopback
# up and IPv6 off, so the kernel adds no traffic of its own and every port is the test's.
ip link set lo up &&
    sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1 &&
    exec "$@"
