// Sitemap documents to the byte and against the project's schemas: escaping, templates, images
// and videos, splitting by pages and by size, the index, and the savers.
#include "sitemap/SitemapXmlWriter.h"
#include "engine/CrawlSettingKeys.h"

#include "platform/Dispatch.h"
#include "platform/SavePanel.h"
#include "platform/UserDefaults.h"
#include "sitemap/SitemapManager.h"
#include "sitemap/SitemapTestSupport.h"
#include "support/FileSizeLimit.h"
#include "support/MainQueue.h"
#include "support/RecordingSavePanel.h"
#include "support/SharedFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using crawlmere::platform::UserDefaults;
using crawlmere::sitemap::SitemapManager;
using crawlmere::sitemap::SitemapXmlWriter;
using crawlmere::test::linkMedia;
using crawlmere::test::schemaErrors;
using crawlmere::test::sitemapPage;

using namespace std::chrono_literals;

namespace {

class SitemapXmlTest : public testing::Test {
protected:
    QTemporaryDir folder;
    UserDefaults defaults { folder.filePath(QStringLiteral("defaults.plist")) };
    SitemapManager manager { defaults };
    std::vector<std::shared_ptr<CrwlUrl>> media;

    void SetUp() override
    {
        manager.setCrawlSettings({ { crawlKey::startingUrl, "http://127.0.0.1:8080/start" } });
        for (const char* key : { "includeLastModInXML", "includeimagesinsitemap", "uniqueimagesinsitemap",
                 "includevideoinsitemap", "uniquevideoinsitemap" })
            defaults.setArgumentValue(key, true);
    }
    QString write(const QString& name, const QString& text)
    {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        return file.fileName();
    }
    static QString read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    /// Pages whose values need escaping, with images and a video.
    CrwlUrlList awkwardPages()
    {
        auto home = sitemapPage("http://127.0.0.1/a b?x=1&y=<2>#frag", 200, 0);
        home->setTargetLastModified("Wed, 31 Dec 2025 23:30:00 GMT");
        media.push_back(linkMedia(home, "http://127.0.0.1/é.png", "[alt]: Café <b> & \"quotes\" 'single'"));
        media.push_back(linkMedia(home, "http://127.0.0.1/bg.png", "[inline style url]"));
        media.push_back(linkMedia(home, "http://127.0.0.1/og.png", "[meta tag: og:image]"));
        media.push_back(linkMedia(home, "http://127.0.0.1/clip.mp4", "", /*image=*/false));
        auto second = sitemapPage("http://127.0.0.1/second", 200, 3);
        media.push_back(linkMedia(second, "http://127.0.0.1/é.png", "again"));
        media.push_back(linkMedia(second, "http://127.0.0.1/clip.mp4", "", /*image=*/false));
        return { home, second, sitemapPage("http://127.0.0.1/plain", 200, 1) };
    }
};

} // namespace

TEST_F(SitemapXmlTest, OrdinarySitemapToTheByteAndValid)
{
    // The record keeps the Last-Modified date of the local zone: on 31 December the year is
    // that December's.
    qputenv("TZ", "UTC");
    tzset();
    manager.setCollection(awkwardPages());
    manager.selectChangeFrequency(3); // daily
    const QStringList documents = manager.getXMLSitemap();
    ASSERT_EQ(documents.size(), 1);
    EXPECT_TRUE(SitemapXmlWriter::builtInTemplate().contains("\n<!-- created with Crawlmere -->\n"));
    EXPECT_FALSE(SitemapXmlWriter::builtInTemplate().contains(".example")) << "no stand-in address";
    const QString expected = SitemapXmlWriter::builtInTemplate()
                                 .replace("<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">",
                                     "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\"\n"
                                     "\txmlns:image=\"http://www.google.com/schemas/sitemap-image/1.1\"\n"
                                     "\n\txmlns:video=\"http://www.google.com/schemas/sitemap-video/1.1\"\n>")
                                 .replace("\n\n\n</urlset>",
                                     "\n\n"
                                     "\t<url>\n\t\t<loc>http://127.0.0.1/a%20b?x=1&amp;y=%3C2%3E</loc>\n"
                                     "\t\t<lastmod>2025-12-31</lastmod>\n\t\t<changefreq>daily</changefreq>\n"
                                     "\t\t<priority>1.0</priority>\n"
                                     "\t\t<image:image>\n\t\t<image:loc>http://127.0.0.1/%C3%A9.png</image:loc>\n"
                                     "\t\t<image:title>Café &lt;b&gt; &amp; &quot;quotes&quot; &apos;single&apos;"
                                     "</image:title>\n\t\t</image:image>\n"
                                     "\t\t<image:image>\n\t\t<image:loc>http://127.0.0.1/bg.png</image:loc>\n"
                                     "\t\t</image:image>\n"
                                     "\t\t<image:image>\n\t\t<image:loc>http://127.0.0.1/og.png</image:loc>\n"
                                     "\t\t</image:image>\n"
                                     "\t\t<video:video>\n\t\t<video:content_loc>http://127.0.0.1/clip.mp4"
                                     "</video:content_loc>\n\t\t</video:video>\n\t</url>\n"
                                     "\t<url>\n\t\t<loc>http://127.0.0.1/plain</loc>\n"
                                     "\t\t<changefreq>daily</changefreq>\n\t\t<priority>0.5</priority>\n\t</url>\n"
                                     "\t<url>\n\t\t<loc>http://127.0.0.1/second</loc>\n"
                                     "\t\t<changefreq>daily</changefreq>\n\t\t<priority>0.2</priority>\n\t</url>\n"
                                     "\n</urlset>");
    EXPECT_EQ(documents[0], expected);
    EXPECT_EQ(schemaErrors(write("one.xml", documents[0]), "sitemap.xsd"), "");

    // Change frequency tag 0 and priority "None": only loc and lastmod.
    manager.selectChangeFrequency(0);
    manager.selectPriority(1);
    const QString bare = manager.getXMLSitemap().constFirst();
    EXPECT_FALSE(bare.contains("<changefreq>"));
    EXPECT_FALSE(bare.contains("<priority>"));
    EXPECT_EQ(schemaErrors(write("bare.xml", bare), "sitemap.xsd"), "");
}

TEST_F(SitemapXmlTest, ARuleWithoutAFrequencyOfItsOwnTakesThePopUps)
{
    HeadlessTableView table;
    HeadlessTableView excluded { SitemapManager::excludedColumns() };
    manager.setTables(&table, &excluded);
    QVariantList rules;
    manager.setRuleStore([&](const QVariantMap& rule) { rules.append(rule); });
    auto page = sitemapPage("http://127.0.0.1/a", 200, 1);
    auto other = sitemapPage("http://127.0.0.1/b", 200, 1);
    manager.setCollection({ page, other });
    manager.selectChangeFrequency(0); // None
    manager.tableViewSetObjectValue(table, { "priority", "Priority" }, 0, "0.8");
    ASSERT_EQ(rules.size(), 1);
    // A rule from elsewhere whose frequency is none of the sitemap's.
    rules.append(QVariantMap { { "contains", "/b" }, { "match", false }, { "update", "Daily " }, { "priority", "0.4" } });
    manager.setCrawlSettings({ { crawlKey::startingUrl, "http://127.0.0.1:8080/start" }, { "sitemapRules", rules } });

    manager.selectChangeFrequency(3); // daily
    EXPECT_EQ(page->getChangefrequency(), "daily");
    EXPECT_EQ(other->getChangefrequency(), "daily");
    const QString daily = manager.getXMLSitemap().constFirst();
    EXPECT_EQ(daily.count("<changefreq>daily</changefreq>"), 2);
    EXPECT_TRUE(daily.contains("<changefreq>daily</changefreq>\n\t\t<priority>0.8</priority>"));
    EXPECT_EQ(schemaErrors(write("rules.xml", daily), "sitemap.xsd"), "");

    manager.selectChangeFrequency(0);
    EXPECT_FALSE(manager.getXMLSitemap().constFirst().contains("<changefreq>"));
}

TEST_F(SitemapXmlTest, APageIsListedUnderItsFinalAddressInTheOrderOfAddresses)
{
    // The starting point answered through a redirect; the others arrived out of order.
    auto start = sitemapPage("http://127.0.0.1/start", 200, 0);
    start->addRedir("http://127.0.0.1/home/", 301, 0);
    auto upper = sitemapPage("http://127.0.0.1/B", 200, 1);
    auto lower = sitemapPage("http://127.0.0.1/a", 200, 1);
    const QVariantMap rule { { "contains", "/home/" }, { "match", false }, { "update", "never" }, { "priority", "0.9" } };
    manager.setCrawlSettings(
        { { crawlKey::startingUrl, "http://127.0.0.1/start" }, { "sitemapRules", QVariantList { rule } } });
    manager.setCollection({ start, upper, lower });
    const QString xml = manager.getXMLSitemap().constFirst();
    EXPECT_FALSE(xml.contains("/start")) << qPrintable(xml);
    EXPECT_EQ(xml.count("<priority>0.9</priority>"), 1);
    const qsizetype a = xml.indexOf("<loc>http://127.0.0.1/a</loc>");
    const qsizetype b = xml.indexOf("<loc>http://127.0.0.1/B</loc>");
    const qsizetype home = xml.indexOf("<loc>http://127.0.0.1/home/</loc>");
    EXPECT_TRUE(a >= 0 && a < b && b < home) << qPrintable(xml);
}

TEST_F(SitemapXmlTest, AnAddressIsWrittenEncodedAsItIsRequestedWithSchemeAndHostInLowerCase)
{
    // Records keep their addresses decoded and take the first spelling met of scheme and host.
    auto angle = sitemapPage("http://127.0.0.1/a<b>.html", 200, 1);
    auto backslash = sitemapPage("http://127.0.0.1/back\\slash.html", 200, 1);
    auto accent = sitemapPage("http://127.0.0.1/caf%C3%A9.html", 200, 1);
    auto upper = sitemapPage("HTTP://127.0.0.1/Z.html", 200, 1);
    auto moved = sitemapPage("http://127.0.0.1/old", 200, 1);
    moved->addRedir("HTTP://Example.TEST/Moved", 301, 0);
    const std::vector<std::shared_ptr<CrwlUrl>> pages { angle, backslash, accent, upper, moved };
    manager.setCollection(CrwlUrlList(pages.begin(), pages.end()));
    const QString xml = manager.getXMLSitemap().constFirst();
    QStringList locs;
    for (const QString& line : xml.split(u'\n')) {
        if (line.startsWith(QStringLiteral("\t\t<loc>")))
            locs << line.mid(7).chopped(6);
    }
    EXPECT_EQ(locs,
        (QStringList { "http://127.0.0.1/a%3Cb%3E.html", "http://127.0.0.1/back%5Cslash.html",
            "http://127.0.0.1/caf%C3%A9.html", "http://127.0.0.1/Z.html", "http://example.test/Moved" }));
    EXPECT_EQ(schemaErrors(write("encoded.xml", xml), "sitemap.xsd"), "");
}

TEST_F(SitemapXmlTest, NoUserNameOrPasswordIsEverPublished)
{
    auto page = sitemapPage("http://user:secret@127.0.0.1/a", 200, 1);
    media.push_back(linkMedia(page, "http://u1@127.0.0.1/i.png", "[alt]: i"));
    media.push_back(linkMedia(page, "http://u1@127.0.0.1/v.mp4", "", /*image=*/false));
    auto moved = sitemapPage("http://127.0.0.1/old", 200, 1);
    moved->addRedir("https://u2:pw@127.0.0.1:8443/new", 301, 0);
    manager.setCollection({ page, moved });
    HeadlessTableView table;
    HeadlessTableView excluded { SitemapManager::excludedColumns() };
    manager.setTables(&table, &excluded);
    const QString published[] { manager.getXMLSitemap().join(""), manager.getXMLImageSitemap().join(""),
        manager.sitemapHtmlText(), manager.sitemapHierarchicalHtmlText(), manager.sitemapCsvText(),
        manager.sitemapUrlAtRow(0) + manager.sitemapUrlAtRow(1),
        manager.tableViewObjectValue(table, { "actualurl", "URL" }, 0).toString(),
        manager.getDotAsStringForExportng().value_or(QString()) };
    for (const QString& text : published) {
        EXPECT_FALSE(text.contains(u'@')) << qPrintable(text);
        EXPECT_TRUE(text.contains("127.0.0.1")) << qPrintable(text);
    }
    EXPECT_TRUE(published[0].contains("<loc>https://127.0.0.1:8443/new</loc>")) << qPrintable(published[0]);
    EXPECT_TRUE(published[1].contains("<image:loc>http://127.0.0.1/i.png</image:loc>")) << qPrintable(published[1]);
}

TEST_F(SitemapXmlTest, APriorityOutsideZeroToOneIsRefusedWhereTypedAndNeverWritten)
{
    HeadlessTableView table;
    HeadlessTableView excluded { SitemapManager::excludedColumns() };
    manager.setTables(&table, &excluded);
    QVariantList rules;
    manager.setRuleStore([&](const QVariantMap& rule) { rules.append(rule); });
    auto page = sitemapPage("http://127.0.0.1/a", 200, 1);
    manager.setCollection({ page });
    const TableColumn priority { "priority", "Priority" };
    int beeps = 0;
    crawlmere::sitemap::SitemapManagerObserver observer;
    observer.beep = [&] { ++beeps; };
    manager.setObserver(observer);
    for (const char* typed : { "1.5", "high", "-0.1", "1e-1", "0,5", "", "1.01", "2" })
        manager.tableViewSetObjectValue(table, priority, 0, typed);
    EXPECT_TRUE(rules.isEmpty()) << rules.size();
    EXPECT_EQ(beeps, 8);
    for (const char* typed : { " .7 ", "1.00", "0" }) {
        manager.tableViewSetObjectValue(table, priority, 0, typed);
        EXPECT_EQ(rules.constLast().toMap().value("priority"), QString::fromUtf8(typed).trimmed());
    }

    // Rules from a file written before: the entry takes its depth priority instead.
    for (const char* stored : { "1.5", "high" }) {
        manager.setCrawlSettings({ { "sitemapRules",
            QVariantList { QVariantMap { { "contains", "/a" }, { "update", "daily" }, { "priority", stored } } } } });
        const QString xml = manager.getXMLSitemap().constFirst();
        EXPECT_TRUE(xml.contains("<priority>0.5</priority>")) << xml.toStdString();
        EXPECT_EQ(schemaErrors(write("stored.xml", xml), "sitemap.xsd"), "") << stored;
    }
}

TEST_F(SitemapXmlTest, ImageSitemapDropsPagesWithoutImagesAndListsEachImageOnce)
{
    defaults.setArgumentValue("uniqueimagesinsitemap", false);
    manager.setCollection(awkwardPages());
    const QStringList documents = manager.getXMLImageSitemap();
    ASSERT_EQ(documents.size(), 1);
    EXPECT_EQ(documents[0].count("<url>"), 1);
    EXPECT_EQ(documents[0].count("%C3%A9.png"), 1);
    EXPECT_FALSE(documents[0].contains("<video:")); // the namespace is still declared, as asked
    EXPECT_EQ(schemaErrors(write("images.xml", documents[0]), "sitemap.xsd"), "");
}

TEST_F(SitemapXmlTest, OnlyImagesThatAnsweredWellOrWereNotCheckedAreListed)
{
    const struct {
        qint64 status;
        bool listed;
    } images[] = {
        { 200, true },
        { 304, true },
        { -1, true },
        { -4, true },
        { -15, true },
        { -3, true },
        { 404, false },
        { 500, false },
        { -14, false },
        { -17, false },
        { -21, false },
        { 999, false },
    };
    auto home = sitemapPage("http://127.0.0.1/", 200, 0);
    for (const auto& image : images) {
        auto target = linkMedia(home, QStringLiteral("http://127.0.0.1/img/%1.png").arg(image.status), "");
        target->setStatus(image.status);
        media.push_back(target);
    }
    // A page whose only image is broken has no place in the image sitemap.
    auto broken = sitemapPage("http://127.0.0.1/broken", 200, 1);
    auto nope = linkMedia(broken, "http://127.0.0.1/img/nope.png", "");
    nope->setStatus(404);
    media.push_back(nope);
    manager.setCollection({ home, broken });

    const QString sitemap = manager.getXMLSitemap().constFirst();
    const QStringList imageSitemap = manager.getXMLImageSitemap();
    ASSERT_EQ(imageSitemap.size(), 1);
    for (const QString& document : { sitemap, imageSitemap.constFirst() }) {
        for (const auto& image : images) {
            const QString loc = QStringLiteral("<image:loc>http://127.0.0.1/img/%1.png</image:loc>").arg(image.status);
            EXPECT_EQ(document.contains(loc), image.listed) << image.status;
        }
        EXPECT_FALSE(document.contains("nope.png"));
    }
    EXPECT_TRUE(sitemap.contains("<loc>http://127.0.0.1/broken</loc>"));
    EXPECT_FALSE(imageSitemap.constFirst().contains("<loc>http://127.0.0.1/broken</loc>"));
}

TEST_F(SitemapXmlTest, CompactAndBrokenTemplates)
{
    const QString entries = "\t<url>\n\t\t<loc>http://127.0.0.1/x</loc>\n\t</url>\n";
    const QString compact = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><urlset "
                            "xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\"></urlset>";
    const QString inserted = SitemapXmlWriter::insertEntries(compact, entries);
    EXPECT_EQ(inserted, QString(compact).replace("></urlset>", ">" + entries + "</urlset>"));
    EXPECT_EQ(schemaErrors(write("compact.xml", inserted), "sitemap.xsd"), "");

    EXPECT_EQ(SitemapXmlWriter::insertEntries("<urlset>no end", entries),
        SitemapXmlWriter::insertEntries(SitemapXmlWriter::builtInTemplate(), entries));
    const QString spaced = SitemapXmlWriter::insertEntries(
        "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n</ urlset>", entries);
    EXPECT_TRUE(spaced.startsWith("<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">" + entries));

    defaults.setArgumentValue("XMLSitemapTemplate", "<urlset><broken");
    manager.setCollection({ sitemapPage("http://127.0.0.1/x") });
    EXPECT_EQ(schemaErrors(write("broken.xml", manager.getXMLSitemap().constFirst()), "sitemap.xsd"), "");
}

TEST_F(SitemapXmlTest, FiftyThousandPagesPerFile)
{
    defaults.setArgumentValue("includeLastModInXML", false);
    CrwlUrlList pages;
    for (int i = 0; i < 50001; ++i)
        pages.push_back(sitemapPage(QStringLiteral("http://127.0.0.1/p%1").arg(i)));
    crawlmere::sitemap::SitemapXmlOptions options;
    options.templateText = SitemapXmlWriter::builtInTemplate();
    const QStringList split = SitemapXmlWriter::documents(pages, options);
    ASSERT_EQ(split.size(), 2);
    EXPECT_EQ(split[0].count("<url>"), 50000);
    EXPECT_EQ(split[1].count("<url>"), 1);
    pages.pop_back();
    EXPECT_EQ(SitemapXmlWriter::documents(pages, options).size(), 1);
    options.preventSplit = true;
    pages.push_back(sitemapPage("http://127.0.0.1/last"));
    EXPECT_EQ(SitemapXmlWriter::documents(pages, options).size(), 1);
}

TEST_F(SitemapXmlTest, SplitBySizeWritesAFolderWithAnAbsoluteIndex)
{
    // The first page's entry passes 10,000,000 characters: its file closes after it.
    manager.setCollection({ sitemapPage("http://127.0.0.1/" + QString(10000000, u'a')),
        sitemapPage("http://127.0.0.1/b"), sitemapPage("http://127.0.0.1/c") });
    const QString path = folder.filePath("out/sitemap.xml");
    ASSERT_TRUE(QDir().mkpath(folder.filePath("out")));
    ASSERT_TRUE(manager.exportXMLSitemapAndSaveTo(path));
    EXPECT_EQ(manager.xmlfilecount(), 2);
    const QString index = folder.filePath("out/sitemap/sitemap.xml");
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    EXPECT_EQ(read(index),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sitemapindex "
        "xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n\n"
        "<sitemap>\n<loc>http://127.0.0.1:8080/sitemap-1.xml</loc>\n<lastmod>"
            + today + "</lastmod>\n</sitemap>\n<sitemap>\n<loc>http://127.0.0.1:8080/sitemap-2.xml</loc>\n<lastmod>"
            + today + "</lastmod>\n</sitemap>\n\n</sitemapindex>");
    EXPECT_EQ(schemaErrors(index, "siteindex.xsd"), "");
    EXPECT_EQ(read(folder.filePath("out/sitemap/sitemap-2.xml")).count("<url>"), 2);
    EXPECT_EQ(schemaErrors(folder.filePath("out/sitemap/sitemap-2.xml"), "sitemap.xsd"), "");
    EXPECT_FALSE(QFile::exists(path));

    // A folder that cannot be made fails the export.
    write("blocker", "x");
    EXPECT_FALSE(manager.exportXMLSitemapAndSaveTo(folder.filePath("blocker/x/sitemap.xml")));
}

TEST_F(SitemapXmlTest, SaversByOptionAndPanel)
{
    crawlmere::platform::RecordingSavePanel panel;
    int beeps = 0, uploads = 0;
    manager.setSavePanel(&panel);
    crawlmere::sitemap::SitemapManagerObserver observer;
    observer.beep = [&] { ++beeps; };
    observer.beginFTPDialog = [&] { ++uploads; };
    manager.setObserver(observer);
    manager.exportXML();
    EXPECT_EQ(beeps, 1);

    manager.setCollection({ sitemapPage("http://127.0.0.1/x") });
    defaults.setArgumentValue("sitemapSaveDirectory", folder.path());
    panel.answers = { std::nullopt, folder.filePath("chosen.xml") };
    manager.exportXML(); // cancelled: nothing written
    EXPECT_TRUE(panel.requests.isEmpty()); // the panel opens on the main queue
    ASSERT_TRUE(crawlmere::test::runQueuedWork());
    ASSERT_EQ(panel.requests.size(), 1);
    EXPECT_EQ(panel.requests[0].directory, folder.path());
    EXPECT_TRUE(manager.sitemapLocation().isEmpty());
    manager.exportXML();
    ASSERT_TRUE(crawlmere::platform::Dispatch::runUntil([&] { return !manager.sitemapLocation().isEmpty(); }, 10s));
    EXPECT_EQ(manager.sitemapLocation(), folder.filePath("chosen.xml"));
    EXPECT_EQ(defaults.stringForKey("sitemapSaveFilename"), "chosen.xml");
    EXPECT_EQ(schemaErrors(manager.sitemapLocation(), "sitemap.xsd"), "");
    EXPECT_EQ(uploads, 0);

    defaults.setArgumentValue("sitemapOptions", 2);
    defaults.setArgumentValue("sitemapFilenameOptions", 0);
    manager.exportXML();
    ASSERT_TRUE(crawlmere::platform::Dispatch::runUntil([&] { return uploads == 1; }, 10s));
    EXPECT_TRUE(manager.sitemapLocation().endsWith("/Crawlmere/sitemap.txt"))
        << manager.sitemapLocation().toStdString();
    EXPECT_TRUE(QFile::exists(manager.sitemapLocation()));
    EXPECT_EQ(uploads, 1);
    EXPECT_EQ(panel.requests.size(), 2);
}

TEST_F(SitemapXmlTest, AFailedSaveThroughThePanelIsShownWithItsReason)
{
    crawlmere::platform::RecordingSavePanel panel;
    manager.setSavePanel(&panel);
    manager.setCollection({ sitemapPage("http://127.0.0.1/x") });
    const QString fifo = folder.filePath("pipe.xml");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    panel.answers = { fifo };
    manager.exportXML();
    ASSERT_TRUE(crawlmere::platform::Dispatch::runUntil([&] { return !panel.failures.isEmpty(); }, 10s));
    EXPECT_EQ(panel.failures,
        QStringList { "cannot write " + fifo + ": it is a FIFO (named pipe), not a regular file; nothing was written there" });
}

TEST_F(SitemapXmlTest, AMultiFileSitemapIsNeverWrittenThroughAnotherUsersFolderLink)
{
    using crawlmere::test::SharedFolder;
    if (const QString why = SharedFolder::whyNotRunnable(); !why.isNull())
        GTEST_SKIP() << qPrintable(why);
    const SharedFolder shared;
    ASSERT_TRUE(shared.isValid());
    ASSERT_TRUE(shared.plantLink(shared.privateFolder(), "site"));
    const QStringList documents { "<urlset>1</urlset>", "<urlset>2</urlset>" };
    QString location;
    EXPECT_FALSE(manager.saveXMLDocumentsTo(documents, shared.shared("site.xml"), &location));
    EXPECT_TRUE(location.isNull());
    ASSERT_TRUE(manager.lastSaveFailure().has_value());
    EXPECT_EQ(manager.lastSaveFailure()->path, shared.shared("site"));
    EXPECT_TRUE(manager.lastSaveFailure()->reason.contains("a link another user made in the shared folder"))
        << qPrintable(manager.lastSaveFailure()->reason);
    EXPECT_TRUE(QDir(shared.privateFolder()).isEmpty());
    EXPECT_FALSE(QFile::exists(shared.shared("site.xml")));

    // The same save where the folder is this user's own writes the index and both files.
    EXPECT_TRUE(manager.saveXMLDocumentsTo(documents, shared.shared("mine.xml"), &location));
    EXPECT_FALSE(manager.lastSaveFailure().has_value());
    EXPECT_EQ(location, shared.shared("mine/mine.xml"));
    EXPECT_EQ(QDir(shared.shared("mine")).entryList(QDir::Files), (QStringList { "mine-1.xml", "mine-2.xml", "mine.xml" }));
}

TEST_F(SitemapXmlTest, AMultiFileSitemapIsWrittenWholeOrNotAtAll)
{
    // An earlier set of three stands in the folder; the new one has three parts as well.
    const QString set = folder.filePath("sm");
    const QStringList names { "sm-1.xml", "sm-2.xml", "sm-3.xml", "sm.xml" };
    const QStringList documents { "<urlset>new 1</urlset>", "<urlset>new 2</urlset>",
        QString("<urlset>new 3 %1</urlset>").arg(QString(4000, 'x')) };
    auto contents = [&] {
        QStringList found;
        const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
        for (const QFileInfo& entry : QDir(set).entryInfoList(all, QDir::Name))
            found.append(entry.fileName() + "=" + (entry.isFile() ? read(entry.filePath()) : "(not a file)"));
        return found.join(" | ").toStdString();
    };
    const struct {
        const char* name;
        std::function<bool()> spoil; // makes one part fail
        const char* failedPart;
    } cases[] = {
        { "the first part is a FIFO",
            [&] {
                return QFile::remove(set + "/sm-1.xml")
                    && ::mkfifo(QFile::encodeName(set + "/sm-1.xml").constData(), 0600) == 0;
            },
            "sm-1.xml" },
        { "the second part is a folder",
            [&] { return QFile::remove(set + "/sm-2.xml") && QDir(set).mkdir("sm-2.xml"); }, "sm-2.xml" },
        { "the disk fills up at the third part", [] { return true; }, "sm-3.xml" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(set).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(set));
        for (const QString& name : names)
            write("sm/" + name, "old " + name);
        ASSERT_TRUE(c.spoil());
        const std::string before = contents();
        bool saved = true;
        const auto save = [&] { saved = manager.saveXMLDocumentsTo(documents, folder.filePath("sm.xml")); };
        if (std::string(c.failedPart) == "sm-3.xml")
            ASSERT_TRUE(crawlmere::test::withFileSizeLimit(1000, save));
        else
            save();
        EXPECT_FALSE(saved);
        ASSERT_TRUE(manager.lastSaveFailure().has_value());
        EXPECT_EQ(manager.lastSaveFailure()->path, set + "/" + c.failedPart);
        // Every file of the old set as it was, and no temporary file left.
        EXPECT_EQ(contents(), before);
    }

    // With nothing in the way, the whole new set is written.
    QDir(set).removeRecursively();
    EXPECT_TRUE(manager.saveXMLDocumentsTo(documents, folder.filePath("sm.xml")));
    EXPECT_EQ(QDir(set).entryList(QDir::Files | QDir::Hidden), names);
    EXPECT_EQ(read(set + "/sm-2.xml"), documents.at(1));
    EXPECT_TRUE(read(set + "/sm.xml").contains("http://127.0.0.1:8080/sm-3.xml"));
}

namespace {

/// Marks a file immutable (or clears the mark); false where this user may not.
bool setImmutable(const QString& path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

} // namespace

TEST_F(SitemapXmlTest, AnImmutablePartIsFoundBeforeAnyFileOfTheSetIsReplaced)
{
    const QString set = folder.filePath("sm");
    ASSERT_TRUE(QDir().mkpath(set));
    for (const QString name : { "sm-1.xml", "sm-2.xml", "sm.xml" })
        write("sm/" + name, "old " + name);
    if (!setImmutable(set + "/sm-2.xml", true))
        GTEST_SKIP() << "files cannot be marked immutable here";
    const QStringList documents { "<urlset>new 1</urlset>", "<urlset>new 2</urlset>" };
    const bool saved = manager.saveXMLDocumentsTo(documents, folder.filePath("sm.xml"));
    setImmutable(set + "/sm-2.xml", false);
    EXPECT_FALSE(saved);
    ASSERT_TRUE(manager.lastSaveFailure().has_value());
    EXPECT_EQ(manager.lastSaveFailure()->path, set + "/sm-2.xml");
    EXPECT_TRUE(manager.lastSaveFailure()->reason.contains("immutable")) << qPrintable(manager.lastSaveFailure()->reason);
    EXPECT_EQ(read(set + "/sm-1.xml"), "old sm-1.xml");
    EXPECT_EQ(read(set + "/sm.xml"), "old sm.xml");
    EXPECT_EQ(QDir(set).entryList(QDir::Files | QDir::Hidden), (QStringList { "sm-1.xml", "sm-2.xml", "sm.xml" }));
}
