// The least a client does for one ATC acquisition on the built-in simulator, as the
// reference of the program's own cost: the same bus sequence as acquire atc (the scale
// queries, the acquisition command, the serial polls until the completion byte, the
// header, the 1024 data bytes and the trailer), the same waveform file text, written with
// one open, write and close, with none of the program's menus, transfers' reports, stop
// checks or safe replacement.
//
//   dq2270-minimal-client SCENARIO COUNT PATTERN   (PATTERN holds one %d for the number)
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "acquire/acquisition.h"
#include "sim/scenario.h"
#include "sim/sim_driver.h"
#include "storage/waveform_writer.h"

namespace {

double answerValue(dq::SimDriver& driver, int ud, std::string_view query) {
  driver.ibwrt(ud, query);
  char answer[30] = {};
  driver.ibrd(ud, std::span<char>(answer, sizeof answer - 1));
  answer[driver.lastStatus().ibcnt] = '\0';
  return std::atof(answer + 4);  // "VS1 5.0E-2"
}

bool acquireOnce(dq::SimDriver& driver, int ud, dq::WaveformRecord& record) {
  driver.ibsad(ud, 96);
  record.voltsPerCount = static_cast<float>(answerValue(driver, ud, "VS1?") / 64);
  record.secondsPerPoint = answerValue(driver, ud, "HS1?") / 51.2;
  driver.ibsad(ud, 96);
  driver.ibwrt(ud, "MODE DIG;DIG DAT;ATC;READ ATC");
  for (std::int16_t status = 0; status != 2 && status != 18 && status != 66 && status != 82;) {
    driver.ibrsp(ud, status);
  }
  char header[3];
  driver.ibrd(ud, header);
  std::int16_t raw[512];
  driver.ibrdi(ud, raw, 1024);
  char trailer[4];
  driver.ibrd(ud, trailer);
  for (std::size_t i = 0; i < 512; ++i) {
    const auto bytes = static_cast<std::uint16_t>(raw[i]);
    record.samples[i] = static_cast<std::int16_t>((bytes >> 8) | (bytes << 8));
  }
  dq::divideSamples(record.samples, 2);
  record.origin.kind = dq::AcquisitionKind::atc;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  record.origin.acquiredUtcMs =
      static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
  return (driver.lastStatus().ibsta & 0x8000) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s SCENARIO COUNT PATTERN\n", argv[0]);
    return 2;
  }
  const dq::ScenarioParse parsed = dq::parseScenarioFile(argv[1]);
  if (!parsed.scenario) {
    std::fprintf(stderr, "%s\n", dq::scenarioErrorText(parsed.error).c_str());
    return 2;
  }
  dq::SimDriver driver(*parsed.scenario);
  const int ud = driver.ibfind("ZARDEV1");
  driver.ibpad(ud, 0);
  driver.ibsad(ud, 96);
  driver.ibclr(ud);
  driver.ibwrt(ud, "opc on;XYZ ATC");
  const long count = std::atol(argv[2]);
  for (long n = 1; n <= count; ++n) {
    dq::WaveformRecord record;
    if (!acquireOnce(driver, ud, record)) return 1;
    const std::string text = dq::formatWaveformFile(record, "dq2270 minimal client");
    char name[4096];
    std::snprintf(name, sizeof name, argv[3], static_cast<int>(n));
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        ::close(fd) != 0) {
      std::perror(name);
      return 1;
    }
  }
  return 0;
}
