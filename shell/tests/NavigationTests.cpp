/*
 * Runs a table of addresses through navigationVerdict twice, once as a link the user followed and
 * once as a navigation begun by script. The page's own address stays in both cases, while web and
 * mail links leave for the system only when the user followed them.
 */
#include "shell/app/Navigation.h"

#include <gtest/gtest.h>

namespace glyptane::shell {
namespace {

TEST(NavigationVerdict, StaysOnThePageAndHandsOnlyFollowedWebLinksToTheSystem) {
    using enum NavigationVerdict;
    struct Case {
        const char* uri;
        NavigationVerdict byUser, byScript;
    };
    // The scheme is compared without regard to case, and the host must be exactly app, with no
    // port, user part or longer name. A query or fragment changes nothing. An address without a
    // valid scheme, such as one starting with a digit, is refused.
    const Case cases[] = {
        {"glyptane://app/index.html", stay, stay},
        {"glyptane://app/", stay, stay},
        {"glyptane://app", stay, stay},
        {"glyptane://app/index.html?renderer=webgl#top", stay, stay},
        {"GLYPTANE://app/index.html", stay, stay},
        {"https://example.com/help", openExternally, refuse},
        {"HTTP://example.com/", openExternally, refuse},
        {"mailto:help@example.com", openExternally, refuse},
        // other origins of the page's own scheme are not the page
        {"glyptane://app.example/index.html", refuse, refuse},
        {"glyptane://app:8080/index.html", refuse, refuse},
        {"glyptane://app@evil/index.html", refuse, refuse},
        {"glyptane://other/index.html", refuse, refuse},
        {"glyptane:index.html", refuse, refuse},
        // nothing else is ever opened
        {"file:///etc/passwd", refuse, refuse},
        {"javascript:alert(1)", refuse, refuse},
        {"data:text/html,<p>x</p>", refuse, refuse},
        {"blob:glyptane://app/1234", refuse, refuse},
        {"about:blank", refuse, refuse},
        {"ftp://example.com/", refuse, refuse},
        {"smb://server/share", refuse, refuse},
        {"", refuse, refuse},
        {"index.html", refuse, refuse},
        {"1http://example.com", refuse, refuse},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(navigationVerdict(c.uri, true), c.byUser) << c.uri;
        EXPECT_EQ(navigationVerdict(c.uri, false), c.byScript) << c.uri;
    }
}

}  // namespace
}  // namespace glyptane::shell
