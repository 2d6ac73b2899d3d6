// What the accessibility bridge refuses before any work: bus addresses
// that are no Unix socket (any X client may set the root window's), and
// calls to paths that cannot be one of its objects, refused at a cost that
// does not grow with the path.

#include <gtest/gtest.h>

#include <string>

#include "platform/forms/x11/atspi/AtSpiObjects.h"
#include "platform/forms/x11/atspi/BusAddress.h"

namespace forms::x11 {
namespace {

// Feeds fixed tables to three checks that work on text alone, so no bus is needed. UnixBusAddress
// filters a whole address list, UnixSocketOf takes one entry apart into a socket name and its
// kind, and AtSpiObjects::Serves decides whether a path can name an object. The refused rows
// matter as much as the accepted ones, since each stands for one rule.
TEST(BusAddressTest, KeepsOnlyUnixSockets) {
    const struct {
        const char* in;
        const char* kept;
    } cases[] = {
        {"unix:path=/run/user/1000/at-spi/bus_0,guid=0123456789abcdef",
         "unix:path=/run/user/1000/at-spi/bus_0,guid=0123456789abcdef"},
        {"unix:abstract=/tmp/dbus-Xq1,guid=ab", "unix:abstract=/tmp/dbus-Xq1,guid=ab"},
        {"unix:path=/tmp/a%20b", "unix:path=/tmp/a%20b"},
        {"unixexec:path=/bin/sh,argv0=sh,argv1=-c,argv2=touch%20/tmp/x", ""},
        {"tcp:host=10.0.0.1,port=4000", ""},
        {"unixexec:path=/bin/sh;unix:path=/run/bus", "unix:path=/run/bus"},
        {"unix:path=/run/bus;unixexec:path=/bin/sh;unix:abstract=x", "unix:path=/run/bus;unix:abstract=x"},
        {"unix:path=/run/bus,argv0=sh", ""},
        {"unix:path=/a,abstract=b", ""},
        {"unix:tmpdir=/tmp", ""},
        {"unix:runtime=yes", ""},
        {"unix:path=", ""},
        {"unix:guid=ab", ""},
        {"x-machine-unix:machine=.host", ""},
        {"kernel:path=/sys/fs/kdbus/0-system/bus", ""},
        {"UNIX:path=/run/bus", ""},
        {"", ""},
        {";;", ""},
    };
    // The list is judged entry by entry between semicolons: a refused entry drops out, and the
    // rest are joined again in their order. One unfit key spoils its whole entry, as argv0 next to
    // path does, and so do path and abstract together. The transport's name is matched by case, so
    // UNIX is refused. With nothing kept the result is empty.
    for (const auto& c : cases) {
        EXPECT_EQ(UnixBusAddress(c.in), c.kept) << c.in;
    }
}

// The entry's keys may come in any order, here guid before abstract. Escapes are undone in the
// name, so %20 becomes a space; a cut escape, one that is not hexadecimal and an escaped NUL,
// which would end a path early, each make the entry unusable.
TEST(BusAddressTest, FindsTheSocketOfAnEntry) {
    const struct {
        const char* entry;
        bool usable;
        const char* name;
        bool abstract;
    } cases[] = {
        {"unix:path=/run/user/1000/bus", true, "/run/user/1000/bus", false},
        {"unix:path=/run/user/1000/at-spi/bus_0,guid=0123456789abcdef", true, "/run/user/1000/at-spi/bus_0", false},
        {"unix:guid=ab,abstract=/tmp/dbus-Xq1", true, "/tmp/dbus-Xq1", true},
        // D-Bus escapes bytes outside its plain set as %XX, in either case.
        {"unix:path=/tmp/a%20b%2c%2Cc", true, "/tmp/a b,,c", false},
        {"unix:path=/tmp/a%2", false, "", false},
        {"unix:path=/tmp/a%zz", false, "", false},
        {"unix:path=/tmp/a%00b", false, "", false},
        {"unixexec:path=/bin/sh", false, "", false},
        {"tcp:host=10.0.0.1,port=4000", false, "", false},
        {"unix:path=/a,abstract=b", false, "", false},
    };
    for (const auto& c : cases) {
        std::string name;
        // Set anew for each row, so that a true from an abstract socket cannot carry over into the
        // next.
        bool abstract = false;
        EXPECT_EQ(UnixSocketOf(c.entry, name, abstract), c.usable) << c.entry;
        // The outputs are compared only after success; what they hold after a refusal is left
        // open.
        if (c.usable) {
            EXPECT_EQ(name, c.name) << c.entry;
            EXPECT_EQ(abstract, c.abstract) << c.entry;
        }
    }
}

// An object's last part is a number, or two joined by an underscore. Two numbers of 11 digits, 23
// characters in all, are served, while 25 digits are refused.
TEST(BusRefusalTest, ServesOnlyItsOwnPaths) {
    const struct {
        std::string path;
        bool served;
    } cases[] = {
        {"/org/a11y/atspi/accessible/root", true},
        {"/org/a11y/atspi/cache", true},
        {"/org/a11y/atspi/accessible/1", true},
        {"/org/a11y/atspi/accessible/1_7", true},
        {"/org/a11y/atspi/accessible/12345678901_12345678901", true},
        // Its parents, which introspection walks down from.
        {"/", true},
        {"/org", true},
        {"/org/a11y/atspi", true},
        {"/org/a11y/atspi/accessible", true},
        {"/org/a11y/atspi/accessible/", false},
        {"/org/a11y/atspi/accessible/root/1", false},
        {"/org/a11y/atspi/accessible/1/2", false},
        {"/org/a11y/atspi/accessible/x", false},
        {"/org/a11y/atspi/accessiblex", false},
        {"/org/a11", false},
        {"/org/a11y/atspi/registry", false},
        {"/org/freedesktop/DBus", false},
        {"/org/a11y/atspi/accessible/" + std::string(25, '1'), false},
        {"/org/a11y/atspi/accessible/" + std::string(64000, '1'), false},
        {[] {
             // The same excess as the row above in another shape: 32000 short parts instead of one
             // long one, 26 + 64000 = 64026 characters.
             std::string parts = "/org/a11y/atspi/accessible";
             for (int i = 0; i < 32000; ++i) {
                 parts += "/1";
             }
             return parts;
         }(),
         false},
    };
    for (const auto& c : cases) {
        // Only the first 80 characters go into the message, or a failure would print the 64000 of
        // the longest rows.
        EXPECT_EQ(AtSpiObjects::Serves(c.path), c.served) << c.path.substr(0, 80);
    }
}

}  // namespace
}  // namespace forms::x11
