// What a URL record's requests carry: cookies, the login POST, the settings' headers and the
// proxy target.
#include "engine/CrawlSettingKeys.h"
#include "engine/CrwlUrlFetchTestSupport.h"

using namespace crawlmere::test::fetching;

TEST_F(CrwlUrlFetchTest, CookiesSetByOneResponseGoWithTheNext)
{
    crawlmere::platform::CookieStore::deleteAllCookies();
    fetch(makeRecord(server.url(QStringLiteral("/set-cookie"))));
    fetch(makeRecord(server.url(QStringLiteral("/echo"))), 2);
    const auto requests = seenRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests.front().cookie.find("crawlsession=abc123"), std::string::npos);
    crawlmere::platform::CookieStore::deleteAllCookies();
}

namespace {

/// A login page with one hidden field and a relative action.
class CannedLoginForm : public FetchPageReader {
public:
    std::optional<QString> pageIsMetaRefresh(const QByteArray&) const override { return std::nullopt; }
    std::optional<LoginFormFields> readLoginForm(const QString& url) const override
    {
        askedFor = url;
        LoginFormFields form;
        form.fields = {
            { { QStringLiteral("name"), QStringLiteral("csrf") }, { QStringLiteral("value"), QStringLiteral("stale") },
                { QStringLiteral("hidden"), true } },
            { { QStringLiteral("name"), QStringLiteral("visible") },
                { QStringLiteral("value"), QStringLiteral("no") } },
            { { QStringLiteral("name"), QStringLiteral("csrf") },
                { QStringLiteral("value"), QStringLiteral("ab+c/d==") }, { QStringLiteral("hidden"), true } },
        };
        form.action = QStringLiteral("/session%3Fstep=1");
        return form;
    }
    mutable QString askedFor;
};

} // namespace

TEST_F(CrwlUrlFetchTest, LoginPostBodyArrivesFormEncoded)
{
    const auto reader = std::make_shared<CannedLoginForm>();
    FetchPageReader::install(reader);
    const QString loginPage = server.url(QStringLiteral("/login"));
    const auto record = makeRecord(loginPage,
        { { crawlKey::WebtallyAttemptAuthentication, true },
            { crawlKey::authenticationusernamefieldname, QStringLiteral("user") },
            { crawlKey::authenticationusername, QStringLiteral("a+b@c.d") },
            { crawlKey::authenticationpasswordfieldname, QStringLiteral("pass") },
            { crawlKey::authenticationpassword, QStringLiteral("p+w=&% é") },
            { crawlKey::customPostKey1, QStringLiteral("x y") },
            { crawlKey::customPostValue1, QStringLiteral("1+1=2") }, { crawlKey::securityToken, true } });
    record->setIsStartingPoint(true);
    fetch(record);
    FetchPageReader::install(nullptr);

    EXPECT_EQ(reader->askedFor, loginPage);
    const auto requests = seenRequests();
    ASSERT_EQ(requests.size(), 1u);
    const Seen& post = requests.front();
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.contentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(post.referer, loginPage.toStdString());
    EXPECT_EQ(post.body, "user=a%2Bb%40c.d&pass=p%2Bw%3D%26%25+%C3%A9&x+y=1%2B1%3D2&csrf=ab%2Bc%2Fd%3D%3D");
    // What a form decoder makes of it: every value intact.
    auto value = [&](const char* key) {
        const auto found = post.params.find(key);
        return found == post.params.end() ? std::string("<absent>") : found->second;
    };
    EXPECT_EQ(value("user"), "a+b@c.d");
    EXPECT_EQ(value("pass"), "p+w=&% é");
    EXPECT_EQ(value("x y"), "1+1=2");
    EXPECT_EQ(value("csrf"), "ab+c/d==");
    EXPECT_EQ(value("step"), "1");
    EXPECT_EQ(record->getMethodOfLastRequest(), 2);
    EXPECT_EQ(record->getStatus(), 200);
}

TEST_F(CrwlUrlFetchTest, RequestHeadersFromTheSettings)
{
    const auto start = makeRecord(server.url(QStringLiteral("/echo")),
        { { crawlKey::customHeaderKey1, QStringLiteral("") },
            { crawlKey::customHeaderValue1, QStringLiteral("ignored") },
            { crawlKey::customHeaderKey2, QStringLiteral("X-Check") },
            { crawlKey::customHeaderValue2, QStringLiteral("two") }, { crawlKey::timeout, 0.5 } });
    start->setIsStartingPoint(true);
    const auto request = start->makeServerRequest();
    EXPECT_DOUBLE_EQ(request.timeoutInterval, 30.0);
    EXPECT_FALSE(request.headers.contains("Host"));
    EXPECT_EQ(request.valueForHTTPHeaderField("Connection"), QByteArray("close"));
    fetch(start);
    const auto requests = seenRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().acceptLanguage, "*");
    EXPECT_EQ(requests.front().custom, "two");
    EXPECT_TRUE(requests.front().referer.empty());
    ASSERT_FALSE(owner->requestFields.isEmpty());
    EXPECT_TRUE(owner->requestFields.front().contains(QStringLiteral("X-Check: two")));

    const auto oneSecond = makeRecord(server.url(QStringLiteral("/echo")), { { crawlKey::timeout, 1.0 } });
    EXPECT_DOUBLE_EQ(oneSecond->makeServerRequest().timeoutInterval, 1.0);

    // A linked page is requested with the page of its latest occurrence as Referer.
    const auto parent = makeRecord(server.url(QStringLiteral("/ok")));
    const auto instance = CrwlLinkInstance::make();
    instance->setParent(parent);
    instance->setTarget(oneSecond);
    oneSecond->addInboundInstance(instance);
    EXPECT_EQ(
        oneSecond->makeServerRequest().valueForHTTPHeaderField("Referer"), parent->getLinkUrlForTesting().toUtf8());
}

TEST_F(CrwlUrlFetchTest, OnlyAWebPageIsSentAsRefererAndWithoutItsCredentials)
{
    const struct {
        const char* page;
        const char* referer; // "": none
    } cases[] = {
        { "file:///home/someone/private/list.txt", "" },
        { "file:///home/someone/site/index.html", "" },
        { "ftp://files.test/index.html", "" },
        { "http://u:secret@site.test/a.html#top", "http://site.test/a.html" },
        { "HTTPS://site.test/b.html", "https://site.test/b.html" },
    };
    for (const auto& c : cases) {
        const auto target = makeRecord(server.url(QStringLiteral("/echo")));
        const auto parent = makeRecord(QString::fromLatin1(c.page));
        const auto instance = CrwlLinkInstance::make();
        instance->setParent(parent);
        instance->setTarget(target);
        target->addInboundInstance(instance);
        EXPECT_EQ(target->makeServerRequest().valueForHTTPHeaderField("Referer"), QByteArray(c.referer)) << c.page;
        if (QByteArray(c.page).startsWith("file:")) {
            fetch(target);
            ASSERT_FALSE(seenRequests().empty());
            EXPECT_EQ(seenRequests().back().referer, "") << c.page;
        }
    }
}

TEST_F(CrwlUrlFetchTest, ProxyCrawlTargetIsPercentEncoded)
{
    auto& defaults = UserDefaults::standard();
    const QString target = server.url(QStringLiteral("/ok?a=1&b=two words"));
    const auto record = makeRecord(target);
    defaults.setBool(true, QStringLiteral("useProxyCrawl"));
    defaults.setObject(QStringLiteral(""), QStringLiteral("proxyCrawlToken"));
    // Without a token the site is requested directly.
    EXPECT_EQ(record->makeServerRequest().url, record->getLinkUrlForTesting());

    defaults.setObject(QStringLiteral("t&k=1"), QStringLiteral("proxyCrawlToken"));
    defaults.setObject(server.url(QStringLiteral("/proxy")), QStringLiteral("proxyCrawlEndpoint"));
    fetch(record);
    defaults.removeObjectForKey(QStringLiteral("useProxyCrawl"));
    defaults.removeObjectForKey(QStringLiteral("proxyCrawlToken"));
    defaults.removeObjectForKey(QStringLiteral("proxyCrawlEndpoint"));

    const auto requests = seenRequests();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(requests.front().params.count("url"), 1u);
    EXPECT_EQ(QString::fromStdString(requests.front().params.find("url")->second), record->getLinkUrlForTesting());
    EXPECT_EQ(requests.front().params.find("token")->second, "t&k=1");
    EXPECT_EQ(requests.front().params.size(), 2u);
}

