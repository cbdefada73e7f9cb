// The firmware's float entry points (__aeabi_fadd and its kin: the assembly
// of SoftFloatFast.S and the C it hands the rest to) under QEMU, against
// this machine's own binary32 arithmetic, on the cases of
// support/SoftFloatCases.h: the firmware voran-soft-float-check works each
// case out and writes the results back. Run by
// tests/firmware_soft_float_test.sh, which builds that firmware and names it
// in VORAN_SOFT_FLOAT_FIRMWARE.
#include "support/SoftFloatCases.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

using namespace SoftFloatCases;

namespace {
static_assert(std::endian::native == std::endian::little, "the records are written as the console reads them");

// The firmware's answers to `cases`, or an empty list after a failure.
std::vector<Bits> firmwares(const std::vector<Case>& cases) {
    const char* elf = std::getenv("VORAN_SOFT_FLOAT_FIRMWARE");
    if (elf == nullptr || *elf == '\0') {
        ADD_FAILURE() << "VORAN_SOFT_FLOAT_FIRMWARE names no firmware (tests/firmware_soft_float_test.sh sets it)";
        return {};
    }
    TempDir dir;
    const std::string in = (dir / "cases").string();
    const std::string out = (dir / "results").string();
    {
        std::ofstream file(in, std::ios::binary);
        for (const Case& c : cases) {
            const Bits record[3] = {static_cast<Bits>(c.op), c.a, c.b};
            file.write(reinterpret_cast<const char*>(record), sizeof record);
        }
        if (!file) {
            ADD_FAILURE() << "cannot write " << in;
            return {};
        }
    }
    // QEMU's own argument syntax takes no commas in the paths.
    const std::string semihosting = "enable=on,target=native,arg=soft-float-check,arg=" + in + ",arg=" + out;
    const std::string errPath = (dir / "err").string();
    const char* argv[] = {"qemu-system-arm", "-M", "microbit", "-global", "nrf51-soc.sram-size=36864", "-nographic",
                          "-monitor", "none", "-serial", "none", "-kernel", elf, "-semihosting-config",
                          semihosting.c_str(), nullptr};
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) ::dup2(fd, 2);
        ::execvp(argv[0], const_cast<char* const*>(argv));
        ::_exit(127);
    }
    int status = -1;
    if (child < 0 || ::waitpid(child, &status, 0) != child) status = -1;
    std::ifstream err(dir / "err");
    const std::string errText((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    if (status != 0) {
        ADD_FAILURE() << "the firmware ended with status " << status << ": " << errText;
        return {};
    }
    std::vector<Bits> results(cases.size());
    std::ifstream file(out, std::ios::binary);
    file.read(reinterpret_cast<char*>(results.data()), static_cast<std::streamsize>(results.size() * sizeof(Bits)));
    if (file.gcount() != static_cast<std::streamsize>(results.size() * sizeof(Bits)) || file.peek() != EOF) {
        ADD_FAILURE() << "the firmware wrote " << file.gcount() << " bytes of results for " << cases.size()
                      << " cases";
        return {};
    }
    return results;
}

class SoftFloatFirmware : public ::testing::Test {
protected:
    void SetUp() override { requireExactHostArithmetic(); }

    static void expectHostsResults(const std::vector<Case>& cases, const std::string& context) {
        std::vector<Bits> results = firmwares(cases);
        if (results.empty()) return;
        Faults faults;
        faults.check(cases, results);
        EXPECT_EQ(faults.count, 0u) << context << "first: " << faults.first;
    }
};

TEST_F(SoftFloatFirmware, EveryEdgeCaseGivesTheHostsResult) {
    std::vector<Case> cases = edgePairs();
    std::vector<Case> conversions = edgeConversions();
    cases.insert(cases.end(), conversions.begin(), conversions.end());
    expectHostsResults(cases, "");
}

// Four million operations of two operands and a million conversions, about
// two seconds of the emulator.
TEST_F(SoftFloatFirmware, RandomOperandsGiveTheHostsResult) {
    uint32_t seed = seedFor("random operands on the firmware");
    std::mt19937 random(seed);
    std::vector<Case> cases = randomPairs(random, 1'000'000);
    std::vector<Case> conversions = randomConversions(random, 500'000);
    cases.insert(cases.end(), conversions.begin(), conversions.end());
    expectHostsResults(cases, "seed " + std::to_string(seed) + ", ");
}
}  // namespace
