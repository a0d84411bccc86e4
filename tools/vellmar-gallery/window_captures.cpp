/*
 * Builds fixed sample screen states, shows each one in a fresh launcher view for every listed size
 * and language, and saves the drawn view as a PNG. A table pairs a file-name ending with the
 * function that makes the state, so the capture loop knows nothing about single states. The views
 * share one session, whose folder lies below the output folder and is removed at the end. Pending
 * events are processed after showing, rendering and opening the options, because the grab has to
 * see their effects.
 */
#include "window_captures.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <string>
#include <vector>

#include "session.h"
#include "texts/launcher_texts.h"
#include "ui/launcher_view.h"
#include "ui/options_view.h"
#include "ui/screen_state.h"

namespace vellmar {

namespace {

// Runs several passes because handling events can post further ones, such as layout and repaint
// requests.
void Settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// The state makers start from this and override parts of it. It leaves play enabled, so a state in
// which the launcher is busy must clear PlayEnabled itself.
ScreenState Base(const std::string& language) {
  ScreenState state;
  state.Language = language;
  state.PlayEnabled = true;
  state.Version = {"1.12.3-beta.2", ChosenGame::Modern, "2026.12.15", "2026.12.16", true};
  state.News = std::vector<NewsItem>{
      {3, "Winter festival: the frozen harbour opens", "2026-12-15T18:00:00Z", 2, "#ff9800", "https://v.example/3"},
      {2, "Scheduled maintenance on Thursday", "2026-12-12T09:30:00Z", 3, "#e53935", "https://v.example/2"},
      {1, "Patch notes: new dungeon and class balance", "2026-12-10T09:30:00Z", 1, "#1e88e5", "https://v.example/1"},
  };
  return state;
}

// Name ends the file name, so two entries with the same name would overwrite each other's
// pictures.
struct Picture {
  const char* Name;
  ScreenState (*Make)(const std::string& language);
  // When set, the settings are opened after the state is rendered, so the overlay lies above what
  // Make returned.
  bool Options = false;
};

ScreenState UpdateFailed(const std::string& language) {
  ScreenState state = Base(language);
  state.Update = UpdateState{UpdateKind::Error, "", 0, 0, "GET releases.win.json: HTTP 503", false};
  state.Gate = {"", "GET releases.win.json: HTTP 503", GateKind::UpdateFailed, std::nullopt};
  return state;
}

ScreenState Downloading(const std::string& language) {
  ScreenState state = Base(language);
  state.Update = UpdateState{UpdateKind::None};
  state.Assets = {AssetsViewKind::Progress, ContentStep::Assets, "", 0, ""};
  // The cast and the LL suffix come before the shift because 98765 times 2^20 is about 1.04e11,
  // beyond a 32-bit int.
  state.Progress = ProgressView{ProgressPhase::Fetch, 123456, 98765, 12, std::int64_t{98765} << 20, 54321LL << 20};
  state.Speed = SpeedView{123.4 * (1 << 20), 3 * 3600 + 59 * 60};
  // Set by hand to agree with the byte counts above: 54321 / 98765 is 0.55.
  state.BarFraction = 0.55;
  state.Gate = {"", "", GateKind::AssetsPending, std::nullopt};
  state.PlayEnabled = false;
  return state;
}

ScreenState Starting(const std::string& language) {
  ScreenState state = Base(language);
  state.Update = UpdateState{UpdateKind::None};
  state.Assets = {AssetsViewKind::Done, ContentStep::Assets, "2026.12.16", 12345, ""};
  state.BarFraction = 1;
  state.Gate = {"", "", GateKind::Play, std::nullopt};
  state.Starting = true;
  state.Launching = true;
  state.PlayEnabled = false;
  return state;
}

ScreenState Restarting(const std::string& language) {
  ScreenState state = Base(language);
  state.Update = UpdateState{UpdateKind::Ready, "1.12.4-beta.3"};
  state.Gate = {"1.12.4-beta.3", "", GateKind::Restarting, std::nullopt};
  state.BarFraction = 1;
  state.PlayEnabled = false;
  return state;
}

ScreenState ContentFailed(const std::string& language) {
  ScreenState state = Base(language);
  state.Update = UpdateState{UpdateKind::None};
  state.Assets = {AssetsViewKind::Failed, ContentStep::Game, "", 0,
                  "GET manifests/modern-win-x64/2026.12.16.json: HTTP 503"};
  state.Gate = {"", "", GateKind::AssetsFailed, std::nullopt};
  return state;
}

const Picture kPictures[] = {
    {"update-failed", UpdateFailed}, {"downloading", Downloading},      {"starting", Starting},
    {"restarting", Restarting},      {"content-failed", ContentFailed}, {"options", UpdateFailed, true},
};

}  // namespace

int RenderWindowCaptures(const std::filesystem::path& outDir) {
  std::filesystem::create_directories(outDir);
  std::filesystem::path root = outDir / ".window";
  // Places the user folder below the temporary root, so the cleanup at the end covers it too.
  std::vector<std::string> args{"--userdir=" + (root / "user").string()};
  std::unique_ptr<Session> session = Session::Create(root, args);
  const QSize sizes[] = {{1024, 640}, {1280, 720}, {3840, 2160}};
  int written = 0;
  for (QSize size : sizes) {
    for (const char* code : {"por", "eng", "spn", "pol", "tha"}) {
      std::string language = code;
      // The language is set twice: here, before the view is built from the session, and in the
      // state that Make returns.
      session->Language = language;
      for (const Picture& picture : kPictures) {
        // A new view for each picture keeps an opened options overlay or an earlier state out of
        // the next one.
        LauncherView view(*session);
        // Must be set before show(), which then lays the widget out as visible without putting it
        // on the screen.
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.resize(size);
        view.show();
        Settle();
        view.Render(picture.Make(language), ScreenDiff::All());
        Settle();
        if (picture.Options) {
          view.PressSettings();
          Settle();
        }
        // Gives, for example, 1024x640-por-update-failed.png.
        QString name = QString("%1x%2-%3-%4.png")
                           .arg(size.width())
                           .arg(size.height())
                           .arg(QString::fromStdString(language))
                           .arg(picture.Name);
        // A picture that cannot be saved is skipped and not counted; a full run gives 3 sizes x 5
        // languages x 6 states = 90.
        if (view.grab().toImage().save(QString::fromStdString((outDir / name.toStdString()).string()))) ++written;
      }
    }
  }
  std::filesystem::remove_all(root);
  return written;
}

}  // namespace vellmar
