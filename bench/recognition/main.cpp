// Text recognition figures: a 2880 × 1800 picture of a window of the simulated desktop
// with 20 lines of text at 28 pixels (its 13-point text at 28/13 pixels a point),
// recognised by the Tesseract recogniser after its warm-up: time per picture (wall and
// CPU, one thread), the share of drawn words recognised exactly, and the warm-up's time.
// Run by hand on a release build.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/own_usage.h"
#include "codec/base64.h"
#include "native/platform/sim/desktop.h"
#include "native/platform/tesseract/tesseract_recognizer.h"
#include "native/platform/text_drawing.h"
#include "native/window-adapter/recognize/recognition.h"

namespace {

using bench::cpuSeconds;

using Texts = std::optional<std::vector<platform::RecognizedText>>;

// The clock's zero point is arbitrary, so only the difference of two calls has a meaning. Being
// steady, it is not bent by a change of the system time.
double wallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Turns the callback interface into a blocking call: get() waits until the callback has filled the
// promise on this stack. The callback has to run exactly once, since a second set_value throws and
// without a first one the wait has no end.
Texts recognizeNow(platform::Recognizer& recognizer, const platform::Image& image) {
  std::promise<Texts> answer;
  recognizer.recognize(image, [&](Texts texts) { answer.set_value(std::move(texts)); });
  return answer.get_future().get();
}

// Both the text that is drawn and the answer key for the score. Punctuation belongs to its word,
// so "due:" read as "due" counts as missed.
const std::vector<std::string> kLines = {
    "Quarterly report for the northern region",
    "Revenue grew by twelve percent over last year",
    "Open the attached invoice and confirm the amount",
    "Meeting notes from Thursday afternoon",
    "Please review the draft before Friday morning",
    "Shipping address: 42 Harbour Street, Bristol",
    "Your password will expire in fourteen days",
    "Settings, privacy and security preferences",
    "Download the latest version of the application",
    "The committee approved the budget on Monday",
    "Contact support if the problem continues",
    "Total due: 1,284.50 including tax",
    "Schedule a call with the design team",
    "Project timeline and milestones for spring",
    "Remember to back up your documents weekly",
    "Flight departs at 9:45 from gate B17",
    "Customer feedback summary and next steps",
    "Sign in with your work account to continue",
    "Inventory count finished for all warehouses",
    "Thank you for your order, it ships tomorrow",
};

std::vector<std::string> wordsOf(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

}  // namespace

int main() {
  // One window filling the picture, one static text per line, 40 points apart.
  const double scale = 28.0 / 13;
  // Pixels divided by the scale give about 1337 x 836 points. The twentieth line starts at 20 + 40
  // * 19 = 780 and ends at 804, so it fits; a twenty-first would end at 844, below the frame.
  const platform::RectF frame{{0, 0}, {2880 / scale, 1800 / scale}};
  auto scene = platform::sim::Scene::standard();
  auto app = platform::sim::app(50001, "com.example.reader", "Reader");
  auto window = platform::sim::window("Report", frame);
  for (std::size_t i = 0; i < kLines.size(); ++i) {
    window.child(platform::sim::node("AXStaticText")
                     .set("AXValue", kLines[i])
                     .set("AXPosition", platform::Point{20, 20 + 40.0 * i})
                     .set("AXSize", platform::Size{1200, 24}));
  }
  app.element.child(std::move(window));
  scene.apps.push_back(std::move(app));
  // The values 7, 50001 and frame come back in the capture call below, and 50001 also in the app
  // above, so change them together.
  scene.windows.push_back(platform::sim::serverWindow(7, 50001, frame));
  platform::sim::Desktop desktop(std::move(scene));
  std::optional<platform::Image> shot;
  // The result is tested straight after this call, so the callback has to have run by the time it
  // returns.
  desktop.captureImage(platform::ShareableWindow{7, 50001, frame, true}, platform::CaptureConfiguration{2880, 1800},
                       [&](auto image) { shot = std::move(image); });
  if (!shot) {
    std::fprintf(stderr, "the simulated desktop drew no picture\n");
    return 1;
  }
  const platform::Image& picture = *shot;
  std::size_t drawnWords = 0;
  for (const auto& line : kLines) drawnWords += wordsOf(line).size();
  auto png = platform::encodePng(picture);
  std::printf("picture: 2880 x 1800, %zu lines, %zu words, PNG %zu bytes (Base64 %zu)\n", kLines.size(), drawnWords,
              png->size(), codec::base64::encode(*png).size());

  // Beside the command line's figure for such a picture (0.96 s on one thread, the
  // model's load included): a fresh recogniser's first picture.
  {
    // Lives in its own block, so it is gone before the recogniser measured below is built. The
    // clocks start after its construction, and the PNG is decoded inside the timed call.
    platform::TesseractRecognizer fresh;
    double w = wallSeconds(), c = cpuSeconds();
    recognizeNow(fresh, *platform::decodePng(*png));
    std::printf("first picture of a fresh recogniser (model load, decode and recognition): %.3f s wall, %.3f s CPU "
                "(tesseract command line: 0.96 s)\n",
                wallSeconds() - w, cpuSeconds() - c);
  }

  platform::TesseractRecognizer recognizer;
  double wall0 = wallSeconds(), cpu0 = cpuSeconds();
  auto warm = recognizeNow(recognizer, *adapter::warmUpImage());
  double warmWall = wallSeconds() - wall0, warmCpu = cpuSeconds() - cpu0;
  std::string warmText = warm && !warm->empty() ? (*warm)[0].text : "(nothing)";
  std::printf("warm-up (model load + the 360 x 80 picture): %.3f s wall, %.3f s CPU, read as \"%s\"\n", warmWall,
              warmCpu, warmText.c_str());

  // An odd count keeps the median a real sample: after sorting, index 7 / 2 = 3 has three runs on
  // either side.
  const int runs = 7;
  std::vector<double> walls, cpus, decodes;
  Texts texts;
  for (int run = 0; run < runs; ++run) {
    double w = wallSeconds();
    auto decoded = platform::decodePng(*png);
    decodes.push_back(wallSeconds() - w);
    double c = cpuSeconds();
    w = wallSeconds();
    // Each run overwrites the answer, so the words scored below are those of the last run.
    texts = recognizeNow(recognizer, *decoded);
    walls.push_back(wallSeconds() - w);
    cpus.push_back(cpuSeconds() - c);
  }
  // Each list is sorted on its own, so the CPU/wall figure is a ratio of two medians that may come
  // from different runs. Sorting also makes front() and back() the minimum and maximum.
  std::sort(walls.begin(), walls.end());
  std::sort(cpus.begin(), cpus.end());
  std::sort(decodes.begin(), decodes.end());
  double median = walls[runs / 2];
  std::printf("recognition per picture (%d runs): median %.3f s wall (min %.3f, max %.3f), median %.3f s CPU, "
              "CPU/wall %.2f; target under 0.9 s: %s\n",
              runs, median, walls.front(), walls.back(), cpus[runs / 2], cpus[runs / 2] / median,
              median < 0.9 ? "met" : "NOT met");
  std::printf("PNG decode of the picture: median %.3f s\n", decodes[runs / 2]);

  if (!texts) {
    std::printf("recognition failed\n");
    return 1;
  }
  auto lines = adapter::textLines(*texts, picture.width, picture.height);
  // Counts how often each word was read, so that one reading can match only one drawn word. "for"
  // is drawn four times; if it is read three times, three count as exact and one is listed as
  // missed. Where a word stood is ignored, and extra words cost nothing.
  std::map<std::string, int> found;
  for (const auto& line : lines)
    for (const auto& word : wordsOf(line.text)) ++found[word];
  std::size_t exact = 0;
  std::vector<std::string> missed;
  for (const auto& line : kLines) {
    for (const auto& word : wordsOf(line)) {
      if (found[word] > 0) --found[word], ++exact;
      else missed.push_back(word);
    }
  }
  double share = 100.0 * double(exact) / double(drawnWords);
  // With the 132 words drawn here, 130 exact give 98.5% and 129 give 97.7%, so the target allows
  // two misses.
  std::printf("words recognised exactly: %zu of %zu (%.1f%%), in %zu lines; target at least 98%%: %s\n", exact,
              drawnWords, share, lines.size(), share >= 98 ? "met" : "NOT met");
  for (const auto& word : missed) std::printf("  missed: \"%s\"\n", word.c_str());
  // A target that is not met is only printed; the exit status stays 0.
  return 0;
}
