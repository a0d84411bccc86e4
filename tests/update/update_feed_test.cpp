/*
 * Checks how a configured update location is parsed, and how file URLs are built from it.
 * UpdateFeed::Parse yields either a folder, where Base ends in a slash and Path is empty, or an
 * endpoint, where Path holds the folder sent in the query. FileUrl and ToString then turn either
 * shape back into text through the same escaping. The last test covers the channel check in
 * FeedUpdateSource, which reports bad input by exception, while Parse reports it through its error
 * argument.
 */
#include <gtest/gtest.h>

#include "base/error.h"
#include "update/feed_update_source.h"
#include "update/update_feed.h"

namespace vellmar {
namespace {

TEST(UpdateFeed, ParsesFolderAndEndpointLocations) {
  struct Case {
    const char* text;
    const char* base;  // nullptr: rejected with `error`
    const char* path;  // nullptr: folder shape
    // The path value is decoded before it is split and checked: "a%2Fb" gives two segments,
    // "a/%2E" fails on the segment ".", and "a+b" fails because the plus becomes a space. One
    // trailing slash is harmless, but a leading one is an error. The key must be exactly "path",
    // so "Path" is refused.
    const char* error;
  } cases[] = {
      {"https://cdn.example.com/launcher", "https://cdn.example.com/launcher/", nullptr, nullptr},
      {"  https://cdn.example.com/launcher/  ", "https://cdn.example.com/launcher/", nullptr, nullptr},
      {"https://cdn.example.com", "https://cdn.example.com/", nullptr, nullptr},
      {"https://cdn.example.com/launcher/?", "https://cdn.example.com/launcher/", nullptr, nullptr},
      {"https://cdn.example.com:8443/l/", "https://cdn.example.com:8443/l/", nullptr, nullptr},
      {"https://x.example/api/file?path=game-download/", "https://x.example/api/file", "game-download", nullptr},
      {"https://x.example/api/file?path=a%2Fb", "https://x.example/api/file", "a/b", nullptr},
      {"https://x.example/api/file?path=a/", "https://x.example/api/file", "a", nullptr},
      {"http://127.0.0.1:8080/feed", "http://127.0.0.1:8080/feed/", nullptr, nullptr},
      {"http://localhost:1/feed/", "http://localhost:1/feed/", nullptr, nullptr},
      {"http://127.1.2.3/feed/", "http://127.1.2.3/feed/", nullptr, nullptr},
      {"", nullptr, nullptr, "sem updateUrl"},
      {" \t ", nullptr, nullptr, "sem updateUrl"},
      {"cdn.example.com/launcher", nullptr, nullptr, "updateUrl não é uma URL"},
      {"/launcher/", nullptr, nullptr, "updateUrl não é uma URL"},
      {"http://cdn.example.com/launcher/", nullptr, nullptr, "updateUrl sem https (http)"},
      {"http://128.0.0.1/launcher/", nullptr, nullptr, "updateUrl sem https (http)"},
      {"ftp://cdn.example.com/launcher/", nullptr, nullptr, "updateUrl sem https (ftp)"},
      {"https://user:pw@cdn.example.com/l/", nullptr, nullptr, "updateUrl com credenciais ou fragmento"},
      {"https://user@cdn.example.com/l/", nullptr, nullptr, "updateUrl com credenciais ou fragmento"},
      {"https://cdn.example.com/l/#top", nullptr, nullptr, "updateUrl com credenciais ou fragmento"},
      {"https://x.example/f?Path=x", nullptr, nullptr,
       "updateUrl: a consulta só pode ser path=<pasta> (ex. ?path=game-download)"},
      {"https://x.example/f?path=x&y=1", nullptr, nullptr,
       "updateUrl: a consulta só pode ser path=<pasta> (ex. ?path=game-download)"},
      {"https://x.example/f?path=x;y", nullptr, nullptr,
       "updateUrl: a consulta só pode ser path=<pasta> (ex. ?path=game-download)"},
      {"https://x.example/f?x=1", nullptr, nullptr,
       "updateUrl: a consulta só pode ser path=<pasta> (ex. ?path=game-download)"},
      {"https://x.example/f?path=", nullptr, nullptr, "updateUrl: path vazio ou absoluto"},
      {"https://x.example/f?path=%zz", nullptr, nullptr, "updateUrl: path mal codificado"},
      {"https://x.example/f?path=a%2", nullptr, nullptr, "updateUrl: path mal codificado"},
      {"https://x.example/f?path=/a", nullptr, nullptr, "updateUrl: path vazio ou absoluto"},
      {"https://x.example/f?path=///", nullptr, nullptr, "updateUrl: path vazio ou absoluto"},
      {"https://x.example/f?path=a+b", nullptr, nullptr, "updateUrl: path com segmento inválido ('a b')"},
      {"https://x.example/f?path=a//b", nullptr, nullptr, "updateUrl: path com segmento inválido ('')"},
      {"https://x.example/f?path=a/../b", nullptr, nullptr, "updateUrl: path com segmento inválido ('..')"},
      {"https://x.example/f?path=a/%2E", nullptr, nullptr, "updateUrl: path com segmento inválido ('.')"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Starts with leftover text to prove that a successful Parse clears the error, so callers may
    // reuse one variable.
    std::optional<std::string> error = "stale";
    auto feed = UpdateFeed::Parse(c.text, error, "updateUrl");
    ASSERT_EQ(feed.has_value(), c.base != nullptr) << error.value_or("");
    if (!feed) {
      EXPECT_EQ(error, c.error);
      continue;
    }
    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(feed->Base, c.base);
    // The null pointer has to be mapped by hand, as building a std::string from it is undefined.
    EXPECT_EQ(feed->Path, c.path ? std::optional<std::string>(c.path) : std::nullopt);
  }
}

// The caller's key name appears in the message, so one parser can serve several settings and still
// point at the wrong one.
TEST(UpdateFeed, NamesTheKeyInItsMessages) {
  std::optional<std::string> error;
  EXPECT_FALSE(UpdateFeed::Parse("", error, "updatePackagesUrl"));
  EXPECT_EQ(error, "sem updatePackagesUrl");
}

// For an endpoint, folder and file are joined with a slash and escaped as one query value: "a/b~c"
// plus the package name becomes "a%2Fb~c%2FV-1.0.1-full.nupkg". For a folder the name is appended
// to Base, which must already end in a slash.
TEST(UpdateFeed, BuildsFileUrlsAndItsCanonicalText) {
  struct Case {
    UpdateFeed feed;
    const char* file;
    const char* url;
    const char* text;
  } cases[] = {
      {{"https://h/launcher/", std::nullopt},
       "releases.win.json",
       "https://h/launcher/releases.win.json",
       "https://h/launcher/"},
      {{"https://h/api/file", "game-download"},
       "releases.win.json",
       "https://h/api/file?path=game-download%2Freleases.win.json",
       "https://h/api/file?path=game-download"},
      {{"https://h/api/file", "a/b~c"},
       "V-1.0.1-full.nupkg",
       "https://h/api/file?path=a%2Fb~c%2FV-1.0.1-full.nupkg",
       "https://h/api/file?path=a%2Fb~c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(c.feed.FileUrl(c.file), c.url);
    EXPECT_EQ(c.feed.ToString(), c.text);
  }
  UpdateFeed feed{"https://h/launcher/", std::nullopt};
  // These names would change the meaning of the URL instead of naming a file in the feed: a slash
  // adds a segment and a question mark starts a query.
  for (const char* bad : {"", ".", "..", "a/b", "a?b", "a b"}) {
    SCOPED_TRACE(bad);
    try {
      feed.FileUrl(bad);
      ADD_FAILURE() << "accepted";
    } catch (const Error& error) {
      // A bad name is the caller's mistake, hence Argument here and not the Format kind used for
      // unreadable feed documents.
      EXPECT_EQ(error.Kind(), ErrorKind::Argument);
      EXPECT_EQ(error.what(), "nome de arquivo do feed inválido: '" + std::string(bad) + "'");
    }
  }
}

TEST(UpdateFeed, EscapesEverythingOutsideTheUnreservedSet) {
  EXPECT_EQ(UpdateFeed::Escape("aZ09-._~"), "aZ09-._~");
  // Escaping works on UTF-8 bytes, so "é" becomes two escapes. The plus must be escaped, because
  // Parse would read a bare one back as a space.
  EXPECT_EQ(UpdateFeed::Escape("a b/c+d%é"), "a%20b%2Fc%2Bd%25%C3%A9");
}

TEST(FeedUpdateSource, RefusesChannelsThatAreNotPlainNames) {
  // The third argument is null, so the channel must be refused before anything needs it.
  FeedUpdateSource source({"https://h/", std::nullopt}, {"https://h/", std::nullopt}, nullptr);
  for (const char* bad : {"", "a/b", "..", "."}) {
    SCOPED_TRACE(bad);
    try {
      source.GetReleaseFeed({}, bad, {});
      ADD_FAILURE() << "accepted";
    } catch (const Error& error) {
      EXPECT_EQ(error.Kind(), ErrorKind::Argument);
      EXPECT_EQ(error.what(), "canal inválido: '" + std::string(bad) + "'");
    }
  }
}

}  // namespace
}  // namespace vellmar
