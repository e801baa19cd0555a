// Reading a page's links into the hub: new and known links, base and relative addresses, the
// spellings of an address, what is trimmed, skipped or never fetched, robots rules and the limits.
#include "Z12AraExtractionTestSupport.h"
#include "engine/CrawlSettingKeys.h"

using namespace crawlmere::test::extraction;

namespace {

TEST_F(Z12AraExtractionTest, NewLinksBecomeQueuedRecordsWithTheirOccurrence)
{
    start();
    const qsizetype before = hub->linksCollection().size();
    extract(home,
        links({ { QStringLiteral("about.html"), QStringLiteral("About us"), QStringLiteral("nofollow"), 12,
                    QStringLiteral("text/html"), QStringLiteral("en"), QStringLiteral("_blank") },
            { QStringLiteral("http://other.test/x"), QStringLiteral("Other"), {}, 14 } }));

    const auto about = known(QStringLiteral("http://site.test/about.html"));
    ASSERT_TRUE(about);
    EXPECT_TRUE(about->isInternal());
    EXPECT_EQ(about->getStatus(), CrwlStatus::notYetChecked);
    EXPECT_EQ(about->getDistanceFromHome(), home->getDistanceFromHome() + 1);
    ASSERT_EQ(about->getInboundInstances().size(), 1u);
    const auto occurrence = about->getInboundInstances().front();
    EXPECT_EQ(occurrence->parent(), home);
    EXPECT_EQ(occurrence->linkText(), QStringLiteral("About us"));
    EXPECT_TRUE(occurrence->getNofollow());
    EXPECT_EQ(occurrence->lineNumber(), std::optional<qint64>(12));
    EXPECT_EQ(occurrence->hreflang(), QStringLiteral("en"));
    EXPECT_EQ(occurrence->targetAttr(), QStringLiteral("_blank"));

    const auto other = hub->weHaveThisOneAlready(QStringLiteral("http://other.test/x"), nullptr, false);
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->isInternal());

    EXPECT_EQ(hub->linksCollection().size(), before + 2);
    EXPECT_EQ(home->outboundLinkCount(), 2);
    EXPECT_TRUE(isQueued(QStringLiteral("http://site.test/about.html")));
    EXPECT_TRUE(isQueued(QStringLiteral("http://other.test/x")));
}

TEST_F(Z12AraExtractionTest, KnownLinksGetAnOccurrenceAndNoSecondRecord)
{
    start();
    extract(home,
        links({ { QStringLiteral("/a.html"), QStringLiteral("one"), {}, 3 },
            { QStringLiteral("http://site.test/a.html"), QStringLiteral("two"), {}, 4 },
            { QStringLiteral("./"), QStringLiteral("home again"), {}, 5 } }));
    const auto a = known(QStringLiteral("http://site.test/a.html"));
    ASSERT_TRUE(a);
    ASSERT_EQ(a->getInboundInstances().size(), 2u);
    EXPECT_EQ(a->getInboundInstances()[1]->linkText(), QStringLiteral("two"));
    EXPECT_EQ(a->getInboundInstances()[1]->lineNumber(), std::optional<qint64>(4));
    // "./" is the page itself, already known as the starting point.
    ASSERT_EQ(home->getInboundInstances().size(), 1u);
    EXPECT_EQ(home->getInboundInstances().front()->linkText(), QStringLiteral("home again"));
    const auto urls = queued();
    EXPECT_EQ(std::count(urls.begin(), urls.end(), QStringLiteral("http://site.test/a.html")), 1);

    // A second page linking to it adds a third occurrence.
    extract(a, links({ { QStringLiteral("a.html"), QStringLiteral("self"), {}, 1 } }));
    EXPECT_EQ(a->getInboundInstances().size(), 3u);
    EXPECT_EQ(a->getInboundInstances()[2]->parent(), a);
}

TEST_F(Z12AraExtractionTest, DotLinksNameTheDirectoryAsABrowserReadsThem)
{
    start(QStringLiteral("http://site.test/dir/page.html"));
    const struct {
        const char* href;
        const char* target;
    } rows[] = {
        { "./", "http://site.test/dir/" },
        { ".", "http://site.test/dir/" },
        { "./x.html", "http://site.test/dir/x.html" },
        { ".//x.html", "http://site.test/dir//x.html" },
        { "./?q=1", "http://site.test/dir/?q=1" },
    };
    Script page;
    for (const auto& row : rows)
        page.links.emplace_back(QString::fromLatin1(row.href), QString::fromLatin1(row.href));
    extract(home, page);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.href);
        const auto target = known(QString::fromLatin1(row.target));
        ASSERT_TRUE(target);
        EXPECT_NE(target, home);
        EXPECT_TRUE(std::ranges::any_of(target->getInboundInstances(),
            [&](const auto& occurrence) { return occurrence->linkText() == QString::fromLatin1(row.href); }));
    }
    EXPECT_TRUE(home->getInboundInstances().empty());
}

TEST_F(Z12AraExtractionTest, RelExternalOnAnInternalLinkWarnsTheTarget)
{
    start();
    extract(home, links({ { QStringLiteral("/b.html"), QStringLiteral("b"), QStringLiteral("external") } }));
    const auto b = known(QStringLiteral("http://site.test/b.html"));
    ASSERT_TRUE(b);
    ASSERT_EQ(b->getWarningsAsArray().size(), 1);
    EXPECT_TRUE(b->getWarningsAsArray().first().startsWith(QStringLiteral(
        "The link appears internal but has an instance marked rel=external on page: http://site.test/")));
}

// ===== Resolution =================================================================================

TEST_F(Z12AraExtractionTest, BaseHrefDecidesWhereRelativeLinksPoint)
{
    start();
    Script script = links({ { QStringLiteral("x.html"), QStringLiteral("x") } });
    script.baseHref = QStringLiteral("http://site.test/docs/");
    extract(home, script);
    EXPECT_TRUE(known(QStringLiteral("http://site.test/docs/x.html")));
    EXPECT_FALSE(known(QStringLiteral("http://site.test/x.html")));

    // A base of "/" is the site's root; a relative base is taken from the page.
    const auto page = known(QStringLiteral("http://site.test/docs/x.html"));
    Script rooted = links({ { QStringLiteral("y.html"), QStringLiteral("y") } });
    rooted.baseHref = QStringLiteral("/");
    extract(page, rooted);
    EXPECT_TRUE(known(QStringLiteral("http://site.test/y.html")));

    // (A page already in the SEO collection is not read twice, so another page of the folder.)
    extract(home, links({ { QStringLiteral("/docs/w.html"), QStringLiteral("w") } }));
    Script relative = links({ { QStringLiteral("z.html"), QStringLiteral("z") } });
    relative.baseHref = QStringLiteral("sub/");
    extract(known(QStringLiteral("http://site.test/docs/w.html")), relative);
    EXPECT_TRUE(known(QStringLiteral("http://site.test/docs/sub/z.html")));
}

TEST_F(Z12AraExtractionTest, LinksOfARedirectedPageResolveAgainstWhereItLanded)
{
    start();
    extract(home, links({ { QStringLiteral("/dir"), QStringLiteral("dir") } }));
    const auto dir = known(QStringLiteral("http://site.test/dir"));
    ASSERT_TRUE(dir);
    ASSERT_TRUE(dir->getNSURL()); // cached before the redirect
    dir->addRedir(QStringLiteral("http://site.test/dir/"), 200, 0);
    extract(dir, links({ { QStringLiteral("inside.html"), QStringLiteral("in") } }));
    EXPECT_TRUE(known(QStringLiteral("http://site.test/dir/inside.html")));
}

TEST_F(Z12AraExtractionTest, SchemeAndHostInAnyCaseNameTheSameRecord)
{
    start();
    extract(home,
        links({ { QStringLiteral("HTTP://SITE.test/x/Y/page.html"), QStringLiteral("upper") },
            { QStringLiteral("/x/Y/page.html"), QStringLiteral("lower") },
            { QStringLiteral("Http://Site.Test/"), QStringLiteral("home") } }));
    const auto page = known(QStringLiteral("http://site.test/x/Y/page.html"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->getInboundInstances().size(), 2u);
    // Written as every export writes it, whichever spelling came first; the path as it stands.
    EXPECT_EQ(page->absoluteString(), QStringLiteral("http://site.test/x/Y/page.html"));
    EXPECT_EQ(hub->linksCollection().size(), 2); // the home page and the page

    // A redirect's target too.
    page->addRedir(QStringLiteral("HTTPS://Site.TEST/Moved"), 301, 0);
    EXPECT_EQ(page->finalURLString(), QStringLiteral("https://site.test/Moved"));
}

// However a host is spelt, one record: a bare host is its root whichever spelling comes first,
// with or without the trailing-slash setting, and an international host in capitals is the
// host in small letters (case is mapped before the host is encoded).
TEST_F(Z12AraExtractionTest, EverySpellingOfAHostNamesOneRecord)
{
    struct Case {
        std::vector<QString> hrefs;
        QString stored;
    };
    const std::vector<Case> cases {
        { { QStringLiteral("http://other.test"), QStringLiteral("http://other.test/") }, QStringLiteral("http://other.test/") },
        { { QStringLiteral("http://other.test/"), QStringLiteral("HTTP://Other.Test") }, QStringLiteral("http://other.test/") },
        { { QStringLiteral("http://other.test:81?q=1"), QStringLiteral("http://other.test:81/?q=1") },
            QStringLiteral("http://other.test:81/?q=1") },
        { { QStringLiteral("http://B\u00dcCHER.Example/a"), QStringLiteral("http://b\u00fccher.example/a"),
              QStringLiteral("http://XN--BCHER-KVA.EXAMPLE/a") },
            QStringLiteral("http://xn--bcher-kva.example/a") },
    };
    for (const bool ignoreSlash : { true, false }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.stored.toStdString() + (ignoreSlash ? " ignoring a trailing slash" : ""));
            hub->clear();
            settings->insert(crawlKey::shouldIgnoreSlash, ignoreSlash);
            start();
            std::vector<ScriptLink> hrefs;
            for (const QString& href : c.hrefs)
                hrefs.push_back({ href, QStringLiteral("link") });
            Script script;
            script.links = hrefs;
            extract(home, script);
            const auto record = hub->weHaveThisOneAlready(c.stored, nullptr, false);
            ASSERT_TRUE(record);
            EXPECT_EQ(record->absoluteString(), c.stored);
            EXPECT_EQ(record->getInboundInstances().size(), c.hrefs.size());
            EXPECT_EQ(hub->linksCollection().size(), 2); // the home page and the one record
        }
    }
}

// A user name or password in a link is no other page: the site is read once, and a page first
// met through such a link leads back to the pages already known.
TEST_F(Z12AraExtractionTest, ALinkWithAUserNamesThePageWithoutIt)
{
    start();
    extract(home,
        links({ { QStringLiteral("/a.html"), QStringLiteral("a") },
            { QStringLiteral("http://u1@site.test/"), QStringLiteral("home as u1") },
            { QStringLiteral("http://user:pass@site.test/a.html"), QStringLiteral("a with a password") },
            { QStringLiteral("http://u2@site.test/only.html"), QStringLiteral("only") } }));
    EXPECT_EQ(home->getInboundInstances().size(), 1u);
    const auto a = known(QStringLiteral("http://site.test/a.html"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->absoluteString(), QStringLiteral("http://site.test/a.html"));
    EXPECT_EQ(a->getInboundInstances().size(), 2u);
    const auto only = known(QStringLiteral("http://site.test/only.html"));
    ASSERT_TRUE(only);
    EXPECT_EQ(hub->linksCollection().size(), 3);

    extract(only, links({ { QStringLiteral("/"), QStringLiteral("home") }, { QStringLiteral("a.html"), QStringLiteral("a") } }));
    EXPECT_EQ(home->getInboundInstances().size(), 2u);
    EXPECT_EQ(a->getInboundInstances().size(), 3u);
    EXPECT_EQ(hub->linksCollection().size(), 3);
}

TEST_F(Z12AraExtractionTest, UpADirectoryAboveTheRootIsRepairedOnlyWhenTolerated)
{
    start(QStringLiteral("http://site.test/a.html"));
    extract(home, links({ { QStringLiteral("../../up.html"), QStringLiteral("up") } }));
    const auto kept = known(QStringLiteral("http://site.test/../../up.html"));
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->getWarningsAsArray().contains(QStringLiteral(
        "The link url is a relative link with too many '../' which take the url above the root domain. It may work "
        "in a browser but is technically incorrect.")));

    settings->insert(crawlKey::tolerateUpADirectory, true);
    extract(home, links({ { QStringLiteral("../../other.html"), QStringLiteral("up") } }));
    const auto repaired = known(QStringLiteral("http://site.test/other.html"));
    ASSERT_TRUE(repaired);
    EXPECT_TRUE(repaired->getWarningsAsArray().isEmpty());
}

TEST_F(Z12AraExtractionTest, UnresolvableLinkBecomesAnUncheckedErrorRecord)
{
    start();
    const qint64 doneBefore = hub->checkedLinkCount();
    extract(home, links({ { QStringLiteral("http://site.test:99999/x.html"), QStringLiteral("bad"), {}, 7 } }));
    const auto& collection = hub->linksCollection();
    const auto record = std::dynamic_pointer_cast<CrwlUrl>(collection.last());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->getStatus(), CrwlStatus::unableToMakeValidUrl);
    EXPECT_EQ(record->getAbsoluteString(), QStringLiteral("http://site.test:99999/x.html"));
    ASSERT_EQ(record->getInboundInstances().size(), 1u);
    EXPECT_FALSE(record->getInboundInstances().front()->lineNumber());
    EXPECT_EQ(hub->checkedLinkCount(), doneBefore + 1);
    EXPECT_FALSE(isQueued(record->absoluteString()));
}

TEST_F(Z12AraExtractionTest, LinkWithABlankIsEncodedBeforeItIsGivenUp)
{
    start();
    extract(home, links({ { QStringLiteral("my file.pdf"), QStringLiteral("file") } }));
    EXPECT_TRUE(known(QStringLiteral("http://site.test/my%20file.pdf")));
}

// ===== Fragments, queries, empty links ============================================================

TEST_F(Z12AraExtractionTest, FragmentsAreTrimmedOrKeptByTheSetting)
{
    start();
    extract(home,
        links({ { QStringLiteral("#top"), QStringLiteral("top") }, { QStringLiteral("#!"), QStringLiteral("bang") },
            { QStringLiteral("p.html#one"), QStringLiteral("one") },
            { QStringLiteral("p.html#two"), QStringLiteral("two") } }));
    EXPECT_FALSE(hub->lcurlForUrl(QStringLiteral("http://site.test/#top")));
    const auto p = known(QStringLiteral("http://site.test/p.html"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->getInboundInstances().size(), 2u);
    EXPECT_EQ(home->getInboundInstances().size(), 0u); // "#top" left no occurrence on the page

    settings->insert(crawlKey::shouldTrimHash, false);
    extract(p,
        links(
            { { QStringLiteral("#section"), QStringLiteral("s") }, { QStringLiteral("#!"), QStringLiteral("bang") } }));
    const auto anchored = hub->lcurlForUrl(QStringLiteral("http://site.test/p.html#section"));
    ASSERT_TRUE(anchored);
    EXPECT_EQ(anchored->getInboundInstances().size(), 1u);
    EXPECT_FALSE(hub->lcurlForUrl(QStringLiteral("http://site.test/p.html#!")));
}

TEST_F(Z12AraExtractionTest, QueriesOfInternalLinksAreTrimmedWithTrimQuery)
{
    settings->insert(crawlKey::trimQuery, true);
    start();
    extract(home,
        links({ { QStringLiteral("list.html?page=1"), QStringLiteral("1") },
            { QStringLiteral("list.html?page=2"), QStringLiteral("2") },
            { QStringLiteral("http://other.test/q?x=1"), QStringLiteral("ext1") },
            { QStringLiteral("http://other.test/q?x=2"), QStringLiteral("ext2") } }));
    const auto list = known(QStringLiteral("http://site.test/list.html"));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->getInboundInstances().size(), 2u);
    // External queries stay apart.
    EXPECT_TRUE(hub->weHaveThisOneAlready(QStringLiteral("http://other.test/q?x=1"), nullptr, false));
    EXPECT_TRUE(hub->weHaveThisOneAlready(QStringLiteral("http://other.test/q?x=2"), nullptr, false));
}

TEST_F(Z12AraExtractionTest, EmptyAndHashLinksLeaveNoTraceUnlessHashIsBad)
{
    start();
    const qsizetype before = hub->linksCollection().size();
    extract(home, links({ { QStringLiteral("#"), QStringLiteral("x") }, { QString(""), QStringLiteral("y") } }));
    EXPECT_EQ(hub->linksCollection().size(), before);
    EXPECT_EQ(home->outboundLinkCount(), 0);

    settings->insert(crawlKey::hashIsBad, true);
    extract(home,
        links({ { QStringLiteral("#"), QStringLiteral("x"), {}, 2 },
            { QStringLiteral("#"), QStringLiteral("x again"), {}, 3 },
            { QString(""), QStringLiteral("[alt]: logo"), {}, 4 } }));
    const auto& collection = hub->linksCollection();
    ASSERT_EQ(collection.size(), before + 3);
    const auto first = std::dynamic_pointer_cast<CrwlUrl>(collection[before]);
    const auto second = std::dynamic_pointer_cast<CrwlUrl>(collection[before + 1]);
    const auto image = std::dynamic_pointer_cast<CrwlUrl>(collection[before + 2]);
    EXPECT_NE(first, second); // one record per such link
    EXPECT_EQ(first->getStatus(), CrwlStatus::missingLinkUrl);
    EXPECT_EQ(first->getAbsoluteString(), QStringLiteral("#"));
    EXPECT_EQ(first->getInboundInstances().front()->lineNumber(), std::optional<qint64>(2));
    EXPECT_EQ(image->getStatus(), CrwlStatus::missingImageSrc);
    EXPECT_EQ(image->getAbsoluteString(), QStringLiteral("empty quotes"));
    EXPECT_FALSE(isQueued(QStringLiteral("#")));
}

TEST_F(Z12AraExtractionTest, MailAndTelephoneLinksAreSkipped)
{
    start();
    const qsizetype before = hub->linksCollection().size();
    extract(home,
        links({ { QStringLiteral("mailto:info@site.test"), QStringLiteral("mail") },
            { QStringLiteral("tel:+15550100"), QStringLiteral("call") },
            { QStringLiteral("javascript:void(0)"), QStringLiteral("js") },
            { QStringLiteral("http://site.test/go?to=tel:123"), QStringLiteral("query with tel") } }));
    EXPECT_EQ(hub->linksCollection().size(), before);
    EXPECT_EQ(home->outboundLinkCount(), 0);
}

// ===== Rules ======================================================================================

TEST_F(Z12AraExtractionTest, IgnoredLinksVanishAndDoNotCheckLinksAreNeverFetched)
{
    settings->insert(crawlKey::ignoreArray, QStringList { QStringLiteral("/private/") });
    settings->insert(crawlKey::checkBlacklistArray, QStringList { QStringLiteral("logout") });
    start();
    const qint64 doneBefore = hub->checkedLinkCount();
    extract(home,
        links({ { QStringLiteral("/private/a.html"), QStringLiteral("a") },
            { QStringLiteral("/logout.php"), QStringLiteral("out") },
            { QStringLiteral("/xmlrpc.php"), QStringLiteral("rpc") },
            { QStringLiteral("/dns"), QStringLiteral("dns"), QStringLiteral("dns-prefetch") } }));
    EXPECT_FALSE(known(QStringLiteral("http://site.test/private/a.html")));
    EXPECT_FALSE(known(QStringLiteral("http://site.test/dns")));
    for (const QString& url :
        { QStringLiteral("http://site.test/logout.php"), QStringLiteral("http://site.test/xmlrpc.php") }) {
        const auto record = known(url);
        ASSERT_TRUE(record) << url.toStdString();
        EXPECT_EQ(record->getStatus(), CrwlStatus::notChecked);
        EXPECT_TRUE(record->isBlacklisted());
        EXPECT_EQ(record->getInboundInstances().size(), 1u);
        EXPECT_FALSE(isQueued(url));
    }
    // Done, but not checked: not counted as checked.
    EXPECT_EQ(hub->checkedLinkCount(), doneBefore);
}

TEST_F(Z12AraExtractionTest, InternalOnlyDropsExternalLinks)
{
    settings->insert(crawlKey::internalOnly, true);
    start();
    extract(home,
        links({ { QStringLiteral("http://other.test/"), QStringLiteral("o") },
            { QStringLiteral("/in"), QStringLiteral("i") } }));
    EXPECT_FALSE(hub->weHaveThisOneAlready(QStringLiteral("http://other.test/"), nullptr, false));
    EXPECT_TRUE(known(QStringLiteral("http://site.test/in")));
}

TEST_F(Z12AraExtractionTest, RobotsDisallowedLinksAreMarkedAndBlacklistedOnlyWhenAsked)
{
    const QByteArray robots = "User-agent: *\nDisallow: /secret\nDisallow: /mixed\nAllow: /mixed/open\n";
    start(QStringLiteral("http://site.test/"), robots);
    ASSERT_FALSE(hub->getRobotsBlacklistArray().isEmpty());
    extract(home, links({ { QStringLiteral("/secret/a.html"), QStringLiteral("s") } }));
    const auto secret = known(QStringLiteral("http://site.test/secret/a.html"));
    ASSERT_TRUE(secret);
    EXPECT_TRUE(secret->isDisallowed());
    EXPECT_EQ(secret->getStatus(), CrwlStatus::notYetChecked);
    EXPECT_TRUE(isQueued(secret->absoluteString()));
    EXPECT_TRUE(secret->getWarningsAsArray().contains(QStringLiteral("The link url is disallowed by robots.txt")));

    settings->insert(crawlKey::blacklistByRobotsTxt, true);
    extract(home,
        links({ { QStringLiteral("/secret/b.html"), QStringLiteral("s") },
            { QStringLiteral("/mixed/open/c.html"), QStringLiteral("m") } }));
    const auto blocked = known(QStringLiteral("http://site.test/secret/b.html"));
    ASSERT_TRUE(blocked);
    EXPECT_EQ(blocked->getStatus(), CrwlStatus::disallowedByRobotsTxt);
    EXPECT_TRUE(blocked->isBlacklisted());
    EXPECT_FALSE(isQueued(blocked->absoluteString()));
    // A longer allow rule that matches too keeps the link checkable, and it is not disallowed.
    const auto open = known(QStringLiteral("http://site.test/mixed/open/c.html"));
    ASSERT_TRUE(open);
    EXPECT_FALSE(open->isDisallowed());
    EXPECT_EQ(open->getStatus(), CrwlStatus::notYetChecked);
    EXPECT_TRUE(open->getWarningsAsArray().contains(
        QStringLiteral("The link url is disallowed by robots.txt but also allowed")));
    EXPECT_TRUE(isQueued(open->absoluteString()));
}

TEST_F(Z12AraExtractionTest, TheLongestRobotsRuleDecidesAndAnAllowWinsATie)
{
    const QByteArray robots = "User-agent: *\nAllow: /\nDisallow: /admin\nDisallow: /p\nAllow: /p/ok\n"
                              "Disallow: /tie\nAllow: /tie\nDisallow: /*.pdf\n";
    start(QStringLiteral("http://site.test/"), robots);
    settings->insert(crawlKey::blacklistByRobotsTxt, true);
    const struct {
        const char* path;
        bool disallowed;
    } cases[] = {
        { "/admin/secret", true }, // "Allow: /" is shorter than "Disallow: /admin"
        { "/p/ok", false },
        { "/p/ok/deeper", false },
        { "/p/other", true },
        { "/tie/x", false },
        { "/files/a.pdf", true },
        { "/free", false },
    };
    Script list;
    for (const auto& c : cases)
        list.links.push_back({ QString::fromUtf8(c.path), QStringLiteral("x") });
    extract(home, list);
    for (const auto& c : cases) {
        const QString url = QStringLiteral("http://site.test") + QString::fromUtf8(c.path);
        const auto record = known(url);
        ASSERT_TRUE(record) << c.path;
        EXPECT_EQ(hub->robotsVerdict(url) == Z12Ara::RobotsVerdict::Disallowed, c.disallowed) << c.path;
        EXPECT_EQ(record->isDisallowed(), c.disallowed) << c.path;
        EXPECT_EQ(record->getStatus() == CrwlStatus::disallowedByRobotsTxt, c.disallowed) << c.path;
        EXPECT_EQ(isQueued(url), !c.disallowed) << c.path;
    }
}

TEST_F(Z12AraExtractionTest, FtpAndFormActionsAreNotChecked)
{
    start();
    extract(home,
        links({ { QStringLiteral("ftp://files.site.test/a.zip"), QStringLiteral("ftp") },
            { QStringLiteral("/search"), QStringLiteral("[form action]") } }));
    EXPECT_EQ(hub->weHaveThisOneAlready(QStringLiteral("ftp://files.site.test/a.zip"), nullptr, false)->getStatus(),
        CrwlStatus::notChecked);
    EXPECT_EQ(known(QStringLiteral("http://site.test/search"))->getStatus(), CrwlStatus::notChecked);

    defaults->setBool(true, QStringLiteral("formActions"));
    extract(home, links({ { QStringLiteral("/send"), QStringLiteral("[form action]") } }));
    EXPECT_EQ(known(QStringLiteral("http://site.test/send"))->getStatus(), CrwlStatus::notYetChecked);
}

// "URLs checked" counts what was checked: a record a rule keeps from being requested is not, until
// a link has it checked; a record is counted once, and taken back once.
TEST_F(Z12AraExtractionTest, ARecordThatIsNotCheckedIsNotCountedAsChecked)
{
    start();
    const qint64 before = hub->checkedLinkCount();
    extract(home,
        links({ { QStringLiteral("/p.html"), QStringLiteral("p") },
            { QStringLiteral("/search"), QStringLiteral("[form action]") },
            { QStringLiteral("ftp://files.site.test/a.zip"), QStringLiteral("ftp") } }));
    const auto search = known(QStringLiteral("http://site.test/search"));
    ASSERT_TRUE(search);
    EXPECT_EQ(search->getStatus(), CrwlStatus::notChecked);
    EXPECT_EQ(hub->checkedLinkCount(), before);

    extract(known(QStringLiteral("http://site.test/p.html")), links({ { QStringLiteral("/search"), QStringLiteral("Search") } }));
    EXPECT_EQ(search->getStatus(), CrwlStatus::notYetChecked);
    EXPECT_EQ(hub->checkedLinkCount(), before);
    search->setStatus(200);
    hub->incNumberDone(search);
    hub->incNumberDone(search);
    EXPECT_EQ(hub->checkedLinkCount(), before + 1);
    hub->decNumberDone(search);
    hub->decNumberDone(search);
    EXPECT_EQ(hub->checkedLinkCount(), before);
}

TEST_F(Z12AraExtractionTest, SitemapOnlySkipsExternalLinks)
{
    settings->insert(crawlKey::sitemapOnly, true);
    start();
    extract(home, links({ { QStringLiteral("http://other.test/"), QStringLiteral("o") } }));
    EXPECT_FALSE(hub->weHaveThisOneAlready(QStringLiteral("http://other.test/"), nullptr, false));
}

TEST_F(Z12AraExtractionTest, LinkedFilesCountAsInternalWhenTheDefaultSaysSo)
{
    start();
    extract(home, links({ { QStringLiteral("http://cdn.test/a.js"), QStringLiteral("[linked file]") } }));
    EXPECT_FALSE(hub->weHaveThisOneAlready(QStringLiteral("http://cdn.test/a.js"), nullptr, false)->isInternal());
    defaults->setBool(true, QStringLiteral("linkedFilesAreInternal"));
    extract(home, links({ { QStringLiteral("http://cdn.test/b.png"), QStringLiteral("[alt]: logo") } }));
    EXPECT_TRUE(hub->weHaveThisOneAlready(QStringLiteral("http://cdn.test/b.png"), nullptr, true)->isInternal());
}

// ===== Follow decision ============================================================================

TEST_F(Z12AraExtractionTest, PageReachedOnlyThroughNofollowIsNotFollowedWhenTheSiteSaysSo)
{
    start();
    extract(home, links({ { QStringLiteral("/nf.html"), QStringLiteral("nf"), QStringLiteral("nofollow") } }));
    const auto nf = known(QStringLiteral("http://site.test/nf.html"));
    ASSERT_TRUE(nf);

    settings->insert(crawlKey::dontFollowNofollowLinks, true);
    extract(nf, links({ { QStringLiteral("/behind.html"), QStringLiteral("b") } }));
    EXPECT_FALSE(known(QStringLiteral("http://site.test/behind.html")));
    EXPECT_TRUE(nf->getData().isEmpty()); // dropped all the same

    settings->insert(crawlKey::dontFollowNofollowLinks, false);
    extract(nf, links({ { QStringLiteral("/behind.html"), QStringLiteral("b") } }));
    EXPECT_TRUE(known(QStringLiteral("http://site.test/behind.html")));
}

TEST_F(Z12AraExtractionTest, ExternalPagesAndErrorPagesYieldNoLinks)
{
    start();
    extract(home,
        links({ { QStringLiteral("http://other.test/"), QStringLiteral("o") },
            { QStringLiteral("/gone"), QStringLiteral("g") } }));
    const auto other = hub->weHaveThisOneAlready(QStringLiteral("http://other.test/"), nullptr, false);
    extract(other, links({ { QStringLiteral("http://other.test/deeper"), QStringLiteral("d") } }));
    EXPECT_FALSE(hub->weHaveThisOneAlready(QStringLiteral("http://other.test/deeper"), nullptr, false));

    Script errorPage = links({ { QStringLiteral("/from-404"), QStringLiteral("x") } });
    errorPage.title = QStringLiteral("Not found");
    extract(known(QStringLiteral("http://site.test/gone")), errorPage, 404);
    EXPECT_FALSE(known(QStringLiteral("http://site.test/from-404")));
    EXPECT_EQ(known(QStringLiteral("http://site.test/gone"))->getLinkpagetitle(), QStringLiteral("Not found"));
}

// ===== Limits =====================================================================================

TEST_F(Z12AraExtractionTest, OccurrencesStopAtTheLimit)
{
    settings->insert(crawlKey::limitOccurrences, true);
    settings->insert(crawlKey::occurrencesLimit, qint64(2));
    start();
    Script script;
    for (int i = 0; i < 6; ++i)
        script.links.push_back({ QStringLiteral("/same.html"), QStringLiteral("s%1").arg(i) });
    extract(home, script);
    // Added while the count is not above the limit: 1 (new) + 2 more.
    EXPECT_EQ(known(QStringLiteral("http://site.test/same.html"))->getInboundInstances().size(), 3u);
}

TEST_F(Z12AraExtractionTest, LinksLimitStopsNewRecordsButNotOccurrences)
{
    settings->insert(crawlKey::linksLimit, qint64(3));
    start();
    extract(home,
        links({ { QStringLiteral("/1"), QStringLiteral("1") }, { QStringLiteral("/2"), QStringLiteral("2") },
            { QStringLiteral("/3"), QStringLiteral("3") }, { QStringLiteral("/1"), QStringLiteral("1 again") } }));
    EXPECT_EQ(hub->linksCollection().size(), 3);
    EXPECT_TRUE(known(QStringLiteral("http://site.test/2")));
    EXPECT_FALSE(known(QStringLiteral("http://site.test/3")));
    EXPECT_FALSE(isQueued(QStringLiteral("http://site.test/3")));
    EXPECT_EQ(known(QStringLiteral("http://site.test/1"))->getInboundInstances().size(), 2u);

    // A full collection reads no links of the next page at all.
    extract(known(QStringLiteral("http://site.test/1")), links({ { QStringLiteral("/2"), QStringLiteral("2") } }));
    EXPECT_EQ(known(QStringLiteral("http://site.test/2"))->getInboundInstances().size(), 1u);
}

TEST_F(Z12AraExtractionTest, PageAtTheLevelsLimitYieldsNothingButAStyleSheetStillDoes)
{
    settings->insert(crawlKey::levelsLimit, qint64(1));
    settings->insert(crawlKey::shouldParseCSS, true);
    start();
    extract(home,
        links({ { QStringLiteral("/deep.html"), QStringLiteral("d") },
            { QStringLiteral("/style.css"), QStringLiteral("[linked file]") } }));
    const auto deep = known(QStringLiteral("http://site.test/deep.html"));
    ASSERT_EQ(deep->getDistanceFromHome(), 1);
    Script page = links({ { QStringLiteral("/deeper.html"), QStringLiteral("x") } });
    page.canonical = QStringLiteral("/canonical.html");
    extract(deep, page);
    EXPECT_FALSE(known(QStringLiteral("http://site.test/deeper.html")));
    EXPECT_FALSE(known(QStringLiteral("http://site.test/canonical.html")));
    EXPECT_EQ(deep->getCanonical(), QStringLiteral("http://site.test/canonical.html")); // stored, not followed

    const auto css = known(QStringLiteral("http://site.test/style.css"));
    css->setMimeType(QStringLiteral("text/css"));
    css->setIsHTML(false);
    extract(css, links({ { QStringLiteral("bg.png"), QStringLiteral("[url in css]") } }));
    EXPECT_TRUE(known(QStringLiteral("http://site.test/bg.png")));
    EXPECT_EQ(parsers->calls.back(), QStringLiteral("document 1"));
}

// ===== Canonical ==================================================================================

} // namespace
