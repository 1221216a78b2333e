// The host's pure parts: GBK checks and conversions, escaping, reading the form, the
// submission rules, the command line.
#include <gtest/gtest.h>

#include <string>

#include "host/form.h"
#include "host/gbk.h"
#include "host/host.h"
#include "host/log.h"
#include "host/markup.h"
#include "host/options.h"
#include "host/rate_limit.h"

namespace sonaro::host {
namespace {

using namespace std::chrono_literals;

// ---- GBK ----

TEST(HostGbk, EveryGbkCodeRoundTripsAndNoOtherIsTaken) {
  // The database holds UTF-8; what comes back out must be the very bytes the browser sent. The
  // codes GBK lacks (user-defined areas, unassigned) are refused: readers of a GBK feed (the C
  // library's converter, Python's gbk codec) reject the whole document for one of them.
  int taken = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      std::string gbk{static_cast<char>(lead), static_cast<char>(trail)};
      std::optional<std::string> utf8 = Utf8FromGbk(gbk);
      ASSERT_EQ(utf8.has_value(), IsGbk(gbk)) << std::hex << lead << trail;
      if (!utf8) {
        ASSERT_EQ(GbkFromOperatorFile(gbk), "?") << std::hex << lead << trail;
        continue;
      }
      ASSERT_EQ(GbkFromUtf8(*utf8), gbk) << std::hex << lead << trail;
      ++taken;
    }
  }
  EXPECT_EQ(taken, 21791);
  EXPECT_FALSE(IsGbk("\xAA\xA1"));  // the first user-defined code
}

TEST(HostGbk, RefusesWhatIsNotGbk) {
  EXPECT_TRUE(IsGbk(""));
  EXPECT_TRUE(IsGbk("plain ASCII\r\n"));
  EXPECT_FALSE(IsGbk("\xD6"));              // a lead byte without its trail
  EXPECT_FALSE(IsGbk("\xD6\x20"));          // trail below 0x40
  EXPECT_FALSE(IsGbk("\xD6\x7F"));          // 0x7F is no trail
  EXPECT_FALSE(IsGbk("\xFF\xA1"));          // 0xFF is no lead
  EXPECT_FALSE(IsGbk("\x81\x30\x81\x30"));  // GB18030 four-byte form
  EXPECT_FALSE(Utf8FromGbk("\xD6\xD0\xD6").has_value());
}

TEST(HostGbk, TheEuroSignIsNotGbk) {
  // Some GBK variants put it at 0x80, GB18030 at A2 E3; neither is GBK, and the form says so.
  EXPECT_FALSE(Utf8FromGbk("5\x80").has_value());
  EXPECT_FALSE(IsGbk("\xA2\xE3"));
  EXPECT_FALSE(StrictGbkFromUtf8("5€").has_value());
  EXPECT_EQ(GbkFromUtf8("5€"), "5?");
  EXPECT_EQ(GbkFromOperatorFile("\x80<\xA2\xE3>\x81<"), "?<?>?<");
}

TEST(HostGbk, Utf8CheckRejectsMalformedSequences) {
  EXPECT_TRUE(IsUtf8("中文 and ASCII"));
  EXPECT_TRUE(IsUtf8("\xF0\x9F\x8E\xB5"));   // U+1F3B5
  EXPECT_FALSE(IsUtf8("\xC0\xAF"));          // overlong "/"
  EXPECT_FALSE(IsUtf8("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(IsUtf8("\xF4\x90\x80\x80"));  // past U+10FFFF
  EXPECT_FALSE(IsUtf8("\xE4\xB8"));          // cut short
  EXPECT_FALSE(IsUtf8("\xD6\xD0\xCE\xC4"));  // "中文" in GBK
}

TEST(HostGbk, StrictConversionRefusesCharactersOutsideGbk) {
  EXPECT_EQ(StrictGbkFromUtf8("中文").value(), "\xD6\xD0\xCE\xC4");
  EXPECT_FALSE(StrictGbkFromUtf8("歌\xF0\x9F\x8E\xB5").has_value());  // an emoji
  EXPECT_FALSE(StrictGbkFromUtf8("\xC0\xAF").has_value());
  // The lenient direction marks such characters and malformed bytes.
  EXPECT_EQ(GbkFromUtf8("歌\xF0\x9F\x8E\xB5"), "\xB8\xE8?");
  EXPECT_EQ(GbkFromUtf8("a\xFFz"), "a?z");
}

TEST(HostGbk, OperatorFilesMayBeUtf8OrGbk) {
  EXPECT_EQ(GbkFromOperatorFile("公告"), "\xB9\xAB\xB8\xE6");
  EXPECT_EQ(GbkFromOperatorFile("\xEF\xBB\xBF公告"), "\xB9\xAB\xB8\xE6");  // byte-order mark
  EXPECT_EQ(GbkFromOperatorFile("\xB9\xAB\xB8\xE6"), "\xB9\xAB\xB8\xE6");  // GBK already
  EXPECT_EQ(GbkFromOperatorFile(""), "");
}

// ---- escaping ----

TEST(HostMarkup, HtmlEscapesEverySpecial) {
  EXPECT_EQ(EscapeHtml(R"(<a href="x" title='y'>&amp;</a>)"),
            "&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;amp;&lt;/a&gt;");
  EXPECT_EQ(EscapeHtml("中文\r\n"), "中文\r\n");
}

TEST(HostMarkup, XmlKeepsCarriageReturnsAndDropsWhatXmlCannotHold) {
  EXPECT_EQ(EscapeXml("<b>&\"'</b>"), "&lt;b&gt;&amp;&quot;&apos;&lt;/b&gt;");
  EXPECT_EQ(EscapeXml("line 1\r\nline 2\tend"), "line 1&#13;\nline 2\tend");
  EXPECT_EQ(EscapeXml(std::string("a\x01\x1F\x00z", 5)), "az");
}

// ---- the form ----

TEST(HostForm, DecodesUrlEncodedBodies) {
  auto form = ParseUrlEncoded("a=1+2&b=%D6%d0&empty=&novalue&&%3D=%26");
  ASSERT_TRUE(form.has_value());
  FormData expected = {{"a", "1 2"}, {"b", "\xD6\xD0"}, {"empty", ""}, {"novalue", ""}, {"=", "&"}};
  EXPECT_EQ(*form, expected);
  EXPECT_TRUE(ParseUrlEncoded("")->empty());
  EXPECT_FALSE(ParseUrlEncoded("a=%").has_value());
  EXPECT_FALSE(ParseUrlEncoded("a=%4").has_value());
  EXPECT_FALSE(ParseUrlEncoded("a=%G1").has_value());
  EXPECT_FALSE(ParseUrlEncoded("%zz=1").has_value());
}

FormData GbkFields(std::initializer_list<std::pair<std::string, std::string>> utf8_fields) {
  FormData form;
  for (const auto& [name, value] : utf8_fields) form.emplace_back(name, GbkFromUtf8(value));
  return form;
}

TEST(HostForm, MapsThePageFieldsToTheFeedFields) {
  FormData form = GbkFields({{"beichenghu", "亲爱的"},
                             {"beiname", "小红"},
                             {"geming", "月亮代表我的心"},
                             {"dizhi", "http://example.com/a.mp3"},
                             {"neirong", "生日快乐\r\n天天开心"},
                             {"dianchenghu", "老同学"},
                             {"dianname", "小明"}});
  SubmissionReading reading = ReadSubmission(form, FieldLimits{});
  ASSERT_TRUE(reading.dedication.has_value()) << ::testing::PrintToString(reading.problems);
  const Dedication& d = *reading.dedication;
  EXPECT_EQ(d.recipientTitle, "亲爱的");
  EXPECT_EQ(d.recipient, "小红");
  EXPECT_EQ(d.song, "月亮代表我的心");
  EXPECT_EQ(d.songAddress, "http://example.com/a.mp3");
  EXPECT_EQ(d.wishes, "生日快乐\r\n天天开心");
  EXPECT_EQ(d.dedicatorTitle, "老同学");
  EXPECT_EQ(d.dedicator, "小明");
}

TEST(HostForm, OnlyTheWishesAreRequired) {
  SubmissionReading reading = ReadSubmission(GbkFields({{"neirong", "祝你幸福"}}), FieldLimits{});
  ASSERT_TRUE(reading.dedication.has_value());
  EXPECT_EQ(reading.dedication->wishes, "祝你幸福");
  EXPECT_EQ(reading.dedication->dedicator, "");

  for (std::string blank : {"", "  \r\n\t", "\u3000 \u3000"}) {
    reading = ReadSubmission(GbkFields({{"neirong", blank}, {"dianname", "小明"}}), FieldLimits{});
    EXPECT_FALSE(reading.dedication.has_value()) << blank;
    ASSERT_EQ(reading.problems.size(), 1u);
    EXPECT_NE(reading.problems[0].find("请填写「祝福语」"), std::string::npos);
    EXPECT_EQ(reading.echo.dedicator, "小明");  // what was typed goes back into the form
  }
}

TEST(HostForm, LimitsCountGbkBytes) {
  // 500 Chinese characters are 1000 GBK bytes (1500 in UTF-8): just allowed.
  std::string wishes;
  for (int i = 0; i < 500; ++i) wishes += "福";
  std::string name(200, 'n');
  FieldLimits limits;
  SubmissionReading reading =
      ReadSubmission(GbkFields({{"neirong", wishes}, {"beiname", name}}), limits);
  EXPECT_TRUE(reading.dedication.has_value()) << ::testing::PrintToString(reading.problems);

  reading = ReadSubmission(GbkFields({{"neirong", wishes + "x"}, {"beiname", name + "x"}}), limits);
  EXPECT_FALSE(reading.dedication.has_value());
  ASSERT_EQ(reading.problems.size(), 2u);
  // In the page's order: the recipient's name comes before the wishes.
  EXPECT_NE(reading.problems[0].find("「他/她的名字」太长了：最多200字节"), std::string::npos);
  EXPECT_NE(reading.problems[0].find("现在是201字节"), std::string::npos);
  EXPECT_NE(
      reading.problems[1].find("「祝福语」太长了：最多1000字节（约500个汉字），现在是1001字节"),
      std::string::npos);
  // Typed text goes back into the form to be shortened.
  EXPECT_EQ(reading.echo.wishes, wishes + "x");
}

TEST(HostForm, RefusesTextThatIsNotGbk) {
  FormData form = {{"neirong", "\xD6\xD0\xFF"}, {"geming", "\x81\x30\x81\x30"}};
  SubmissionReading reading = ReadSubmission(form, FieldLimits{});
  EXPECT_FALSE(reading.dedication.has_value());
  ASSERT_EQ(reading.problems.size(), 2u);
  EXPECT_NE(reading.problems[0].find("「要点的歌曲名」里有不是GBK编码的文字"), std::string::npos);
  EXPECT_NE(reading.problems[1].find("「祝福语」里有不是GBK编码的文字"), std::string::npos);
  EXPECT_EQ(reading.echo.wishes, "");  // undecodable text is not put back

  // The euro byte some GBK variants use; and UTF-8 sent without "_charset_" (no browser on this
  // page does that), whose bytes GBK would read as other characters.
  for (const char* wishes : {"5\x80", "你好"}) {
    reading = ReadSubmission({{"neirong", wishes}}, FieldLimits{});
    EXPECT_FALSE(reading.dedication.has_value()) << wishes;
    EXPECT_NE(reading.problems.at(0).find("「祝福语」里有不是GBK编码的文字"), std::string::npos);
  }
  // With "_charset_" the page's own browser said GBK: taken as such.
  EXPECT_EQ(ReadSubmission({{"_charset_", "GBK"}, {"neirong", "你好"}}, FieldLimits{})
                .dedication.value()
                .wishes,
            "浣犲ソ");
}

TEST(HostForm, AcceptsUtf8WhenTheBrowserSaysSo) {
  FormData form = {{"_charset_", "UTF-8"}, {"neirong", "生日快乐"}, {"dianname", "小明"}};
  SubmissionReading reading = ReadSubmission(form, FieldLimits{});
  ASSERT_TRUE(reading.dedication.has_value());
  EXPECT_EQ(reading.dedication->wishes, "生日快乐");

  // Limits still count the GBK bytes: 400 characters are 1200 UTF-8 but 800 GBK bytes.
  std::string wishes;
  for (int i = 0; i < 400; ++i) wishes += "福";
  EXPECT_TRUE(ReadSubmission({{"_charset_", "utf-8"}, {"neirong", wishes}}, FieldLimits{})
                  .dedication.has_value());

  reading =
      ReadSubmission({{"_charset_", "utf-8"}, {"neirong", "歌\xF0\x9F\x8E\xB5"}}, FieldLimits{});
  EXPECT_FALSE(reading.dedication.has_value());
  ASSERT_EQ(reading.problems.size(), 1u);
  EXPECT_NE(reading.problems[0].find("GBK编码没有的字符"), std::string::npos);

  reading =
      ReadSubmission({{"_charset_", "utf-8"}, {"neirong", "\xD6\xD0\xCE\xC4"}}, FieldLimits{});
  EXPECT_FALSE(reading.dedication.has_value());

  reading = ReadSubmission({{"_charset_", "ISO-8859-1"}, {"neirong", "x"}}, FieldLimits{});
  EXPECT_FALSE(reading.dedication.has_value());
  EXPECT_NE(reading.problems.at(0).find("不支持的字符编码"), std::string::npos);
}

TEST(HostForm, RefusesControlCharactersAndLineBreaksInOneLineFields) {
  SubmissionReading reading = ReadSubmission(
      {{"neirong", "ok\r\nok\tok"}, {"beiname", "a\r\nb"}, {"dianname", std::string("a\0b", 3)}},
      FieldLimits{});
  EXPECT_FALSE(reading.dedication.has_value());
  ASSERT_EQ(reading.problems.size(), 2u);
  EXPECT_NE(reading.problems[0].find("「他/她的名字」只能写一行"), std::string::npos);
  EXPECT_NE(reading.problems[1].find("「你自己的名字」只能写一行"), std::string::npos);

  reading = ReadSubmission({{"neirong", "bell\x07"}}, FieldLimits{});
  EXPECT_FALSE(reading.dedication.has_value());
  EXPECT_NE(reading.problems.at(0).find("控制字符"), std::string::npos);
}

TEST(HostForm, SongAddressMustBeAPlayableLink) {
  auto address_ok = [](std::string address) {
    return ReadSubmission({{"neirong", "w"}, {"dizhi", address}}, FieldLimits{})
        .dedication.has_value();
  };
  EXPECT_TRUE(address_ok(""));
  EXPECT_TRUE(address_ok("http://example.com/a.mp3"));
  EXPECT_TRUE(address_ok("HTTPS://example.com/a.mp3"));
  EXPECT_TRUE(address_ok("mms://example.com/live"));
  EXPECT_TRUE(address_ok("rtsp://example.com/live"));
  EXPECT_TRUE(address_ok("  http://example.com/padded.mp3 \r\n"));
  EXPECT_FALSE(address_ok("file:///etc/passwd"));
  EXPECT_FALSE(address_ok("javascript:alert(1)"));
  EXPECT_FALSE(address_ok("example.com/a.mp3"));
  EXPECT_FALSE(address_ok("http://"));
  EXPECT_FALSE(address_ok("http://example.com/a b.mp3"));

  SubmissionReading reading =
      ReadSubmission({{"neirong", "w"}, {"dizhi", " http://example.com/x.mp3 "}}, FieldLimits{});
  ASSERT_TRUE(reading.dedication.has_value());
  EXPECT_EQ(reading.dedication->songAddress, "http://example.com/x.mp3");
}

TEST(HostForm, MarkupIsKeptAsText) {
  SubmissionReading reading = ReadSubmission(
      {{"neirong", "<script>alert('&')</script>"}, {"beiname", "\"><b>"}}, FieldLimits{});
  ASSERT_TRUE(reading.dedication.has_value());
  EXPECT_EQ(reading.dedication->wishes, "<script>alert('&')</script>");
  EXPECT_EQ(reading.dedication->recipient, "\"><b>");
}

TEST(HostForm, FirstOfRepeatedFieldsCounts) {
  SubmissionReading reading =
      ReadSubmission({{"neirong", "first"}, {"neirong", "second"}}, FieldLimits{});
  ASSERT_TRUE(reading.dedication.has_value());
  EXPECT_EQ(reading.dedication->wishes, "first");
}

// ---- the submission rules ----

TEST(HostSubmissionRules, AnIntervalAndACapPerAddress) {
  using std::chrono::milliseconds;
  const std::int64_t t0 = 1'700'000'000'000;  // ms since the epoch
  auto wait = [](SubmissionRules rules, std::vector<std::int64_t> turns, std::int64_t now) {
    return WaitBeforeNext(rules, turns, now);
  };
  const SubmissionRules interval_only{10s, 0, 1h};
  EXPECT_FALSE(wait(interval_only, {}, t0));
  EXPECT_EQ(wait(interval_only, {t0}, t0 + 3'000), milliseconds(7s));
  EXPECT_FALSE(wait(interval_only, {t0}, t0 + 10'000));
  EXPECT_EQ(TurnsNeeded(interval_only), 1u);
  EXPECT_EQ(TurnsMemory(interval_only), 10s);

  // With a cap of 3 an hour the fourth waits until the first leaves the window.
  const SubmissionRules capped{10s, 3, 1h};
  const std::vector<std::int64_t> three = {t0, t0 + 10'000, t0 + 20'000};
  EXPECT_EQ(wait(capped, three, t0 + 30'000), milliseconds(1h - 30s));
  EXPECT_EQ(wait(capped, three, t0 + 3'599'000), milliseconds(1s));
  EXPECT_FALSE(wait(capped, three, t0 + 3'600'000));
  EXPECT_FALSE(wait(capped, {t0, t0 + 10'000}, t0 + 30'000));
  EXPECT_EQ(TurnsNeeded(capped), 3u);
  EXPECT_EQ(TurnsMemory(capped), 1h);

  // A wall clock set back does not lock an address out for longer than the rules reach.
  EXPECT_EQ(wait(capped, three, t0 - 86'400'000), milliseconds(1h));

  // A zero interval turns every rule off.
  EXPECT_FALSE(wait({0ms, 1, 1h}, {t0, t0}, t0));
}

// ---- the log's budget for repeated lines ----

TEST(HostLogBudget, ABurstThenOneAnIntervalAndTheLeftOutCounted) {
  LogBudget budget(3, 1000ms);
  const auto t0 = LogBudget::Clock::now();
  long left_out = -1;
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(budget.Take(t0, left_out));
    EXPECT_EQ(left_out, 0);
  }
  EXPECT_FALSE(budget.Take(t0, left_out));
  EXPECT_FALSE(budget.Take(t0 + 500ms, left_out));
  EXPECT_TRUE(budget.Take(t0 + 1000ms, left_out));
  EXPECT_EQ(left_out, 2);  // said once, with the line that goes out
  EXPECT_FALSE(budget.Take(t0 + 1000ms, left_out));
  // A long quiet refills the burst, and no more.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(budget.Take(t0 + 60s, left_out));
  EXPECT_EQ(left_out, 0);
  EXPECT_FALSE(budget.Take(t0 + 60s, left_out));
  EXPECT_EQ(left_out, 0);  // the line that went out before reported the count then
}

// ---- the command line ----

TEST(HostCommandLine, DefaultsAndEveryOption) {
  CommandLine line = ParseCommandLine({"--data", "/srv/sonaro"});
  EXPECT_EQ(line.options.address, "127.0.0.1");
  EXPECT_EQ(line.options.port, 8760);
  EXPECT_EQ(line.options.data_dir, "/srv/sonaro");
  EXPECT_EQ(line.options.feed_size, 50u);
  EXPECT_EQ(line.options.submit_interval, 10s);

  line = ParseCommandLine({"--listen=0.0.0.0:80", "--data=d", "--feed-size", "20",
                           "--submit-interval", "0.5", "--threads=4", "--request-timeout", "3",
                           "--max-connections-per-address", "0", "--trust-forwarded-for",
                           "--submit-cap", "4", "--submit-window=600", "--max-connections=900",
                           "--database", "postgresql://radio:secret@db.example.com/sonaro"});
  EXPECT_EQ(line.options.address, "0.0.0.0");
  EXPECT_EQ(line.options.port, 80);
  EXPECT_EQ(line.options.feed_size, 20u);
  EXPECT_EQ(line.options.submit_interval, 500ms);
  EXPECT_EQ(line.options.submit_cap, 4u);
  EXPECT_EQ(line.options.submit_window, 600s);
  EXPECT_EQ(line.options.connection.threads, 4u);
  EXPECT_EQ(line.options.connection.request_timeout, 3s);
  EXPECT_EQ(line.options.connection.max_connections_per_address, 0u);
  ASSERT_EQ(line.options.trusted_proxies.size(), 2u);  // loopback, both families
  EXPECT_TRUE(line.options.trusted_proxies[0].Contains("127.0.0.1"));
  EXPECT_TRUE(line.options.trusted_proxies[1].Contains("::1"));
  EXPECT_EQ(line.options.connection.max_connections, 900u);
  EXPECT_TRUE(IsPostgresUrl(line.options.database));
  // The log names the database without its password.
  EXPECT_EQ(DatabaseLabel(line.options.database), "postgresql://radio:***@db.example.com/sonaro");
  EXPECT_EQ(DatabaseLabel("/srv/d.sqlite3"), "/srv/d.sqlite3");
  for (const auto& [url, label] : std::vector<std::pair<std::string, std::string>>{
           {"postgresql://radio@db/s?password=secret&sslmode=require",
            "postgresql://radio@db/s?password=***&sslmode=require"},
           {"postgres://:secret@db/s", "postgres://:***@db/s"},
           {"postgresql://db/s?sslmode=require&PASSWORD=secret",
            "postgresql://db/s?sslmode=require&PASSWORD=***"},
           {"postgresql://u:p%40ss@db:5433/s", "postgresql://u:***@db:5433/s"},
           {"postgresql://db/s?application_name=a@b:c",
            "postgresql://db/s?application_name=a@b:c"}}) {
    EXPECT_EQ(DatabaseLabel(url), label);
  }

  EXPECT_EQ(ParseCommandLine({"--listen", "localhost:9000"}).options.address, "127.0.0.1");
  line = ParseCommandLine({"--listen", "[::1]:0"});
  EXPECT_EQ(line.options.address, "::1");
  EXPECT_EQ(line.options.port, 0);
  EXPECT_TRUE(ParseCommandLine({"--help"}).help);
}

TEST(HostCommandLine, MistakesAreNamed) {
  auto message = [](std::vector<std::string> arguments) -> std::string {
    try {
      ParseCommandLine(arguments);
    } catch (const UsageError& e) {
      return e.what();
    }
    return "accepted";
  };
  EXPECT_NE(message({"--port", "1"}).find("unknown option '--port'"), std::string::npos);
  EXPECT_NE(message({"--data"}).find("--data wants a value"), std::string::npos);
  EXPECT_NE(message({"--listen", "8760"}).find("ADDRESS:PORT"), std::string::npos);
  EXPECT_NE(message({"--listen", "127.0.0.1:70000"}).find("0 to 65535"), std::string::npos);
  EXPECT_NE(message({"--listen", "radio.example.com:80"}).find("numeric address"),
            std::string::npos);
  EXPECT_NE(message({"--listen", "[::1:80"}).find("brackets"), std::string::npos);
  EXPECT_NE(message({"--feed-size", "0"}).find("--feed-size"), std::string::npos);
  EXPECT_NE(message({"--feed-size", "12x"}).find("'12x'"), std::string::npos);
  EXPECT_NE(message({"--submit-interval", "-1"}).find("--submit-interval"), std::string::npos);
  EXPECT_NE(message({"--trust-forwarded-for=yes"}).find("takes no value"), std::string::npos);
  EXPECT_NE(message({"--trusted-proxy", "proxy.example.com"}).find("numeric address"),
            std::string::npos);
}

}  // namespace
}  // namespace sonaro::host

namespace sonaro::host {
namespace {

// One client, one key: an IPv6 client owns a /64 and may take a new address per request.
TEST(ClientKeys, IPv6ByItsSlash64IPv4AsItIs) {
  const std::pair<const char*, const char*> cases[] = {
      {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
      {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
      {"[2001:db8:1:2:ffff::9]", "2001:db8:1:2::/64"},
      {"fe80::1%eth0", "fe80::/64"},
      {"::ffff:192.0.2.7", "192.0.2.7"},
      {"192.0.2.7", "192.0.2.7"},
      {"not an address", "not an address"},
  };
  for (const auto& [address, key] : cases) EXPECT_EQ(ClientKey(address), key) << address;
  EXPECT_NE(ClientKey("2001:db8:1:2::1"), ClientKey("2001:db8:1:3::1"));
}

// A trusted proxy's range: which peers match, and which texts are refused as ranges.
TEST(TrustedProxies, RangesMatchTheirPeersOnly) {
  struct Case {
    const char* range;
    const char* peer;
    bool match;
  };
  const Case cases[] = {
      {"10.0.0.5", "10.0.0.5", true},
      {"10.0.0.5", "10.0.0.6", false},
      {"10.0.0.0/24", "10.0.0.200", true},
      {"10.0.0.0/24", "10.0.1.1", false},
      {"10.0.0.0/24", "::ffff:10.0.0.9", true},
      {"127.0.0.0/8", "127.1.2.3", true},
      {"::1", "::1", true},
      {"::1", "127.0.0.1", false},
      {"[2001:db8::]/32", "2001:db8:ffff::1", true},
      {"2001:db8::/32", "2001:db9::1", false},
      {"0.0.0.0/0", "203.0.113.1", true},
      {"0.0.0.0/0", "2001:db8::1", false},
      {"10.0.0.5", "not an address", false},
  };
  for (const auto& c : cases) {
    const std::optional<AddressRange> range = AddressRange::Parse(c.range);
    ASSERT_TRUE(range) << c.range;
    EXPECT_EQ(range->Contains(c.peer), c.match) << c.range << " " << c.peer;
  }
  EXPECT_EQ(AddressRange::Parse("10.0.0.0/24")->Label(), "10.0.0.0/24");
  for (const char* bad : {"", "10.0.0.1/8", "10.0.0.0/33", "::/129", "10.0.0.0/", "10.0.0.0/x",
                          "proxy.example.com", "10.0.0"}) {
    EXPECT_FALSE(AddressRange::Parse(bad)) << bad;
  }
}

}  // namespace
}  // namespace sonaro::host
