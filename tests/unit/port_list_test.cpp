// --list-ports on Linux, over folders that stand in for the port map,
// /dev/serial/by-id, /dev and /sys/class/tty.
#include "serial/port_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "pty_line.h"
#include "temp_dir_test.h"

namespace zuv {
namespace {

namespace fs = std::filesystem;

// Points every folder that list_ports reads at the test's temporary folder. root_ is the canonical
// form of that folder, so the expected texts built from it spell paths the same way as the ones
// reported. The map and usb-serial folders are not created up front, so a test can leave either
// missing.
class PortList : public testing::temp_dir_test {
protected:
    void SetUp() override {
        temp_dir_test::SetUp();
        root_ = fs::canonical(dir_).string();
        places_.map_dir = root_ + "/config/zuvdigi";
        places_.by_id_dir = root_ + "/by-id";
        places_.dev_dir = root_ + "/dev";
        places_.sys_tty_dir = root_ + "/sys";
        places_.usb_serial_dir = root_ + "/usb-serial";
        fs::create_directories(places_.by_id_dir);
        fs::create_directories(places_.dev_dir);
        fs::create_directories(places_.sys_tty_dir);
        // pty_ is the path of a real character device held open by device_, used wherever a node
        // must count as a serial device.
        pty_ = device_.port_path();
    }

    // Creates the map folder on first use, then a comN link to target. The target need not exist,
    // which gives a "missing" entry.
    void map(int n, const std::string& target) {
        fs::create_directories(places_.map_dir);
        fs::create_symlink(target, places_.map_dir + "/com" + std::to_string(n));
    }
    // A ttySk node, with the UART type the kernel would give it (none: no sysfs entry).
    void builtin(int k, std::optional<int> type) {
        const std::string name = "ttyS" + std::to_string(k);
        write("dev/" + name, "");
        if (!type) return;
        fs::create_directories(places_.sys_tty_dir + "/" + name);
        std::ofstream(places_.sys_tty_dir + "/" + name + "/type") << *type << "\n";
    }
    // Runs list_ports over places_ and returns all it printed.
    std::string listed() {
        string_output out;
        list_ports(out, places_);
        return out.text;
    }

    std::string root_;
    port_places places_;
    // A real character device, as a USB adapter's node would be.
    testing::pty_line device_;
    std::string pty_;
};

TEST_F(PortList, MapEntriesShowTheirTargetsAndEachUnreachedDeviceHowToMapIt) {
    fs::create_symlink(pty_, places_.by_id_dir + "/usb-FTDI_A-if00-port0");
    write("dev/ttyUSB1", "");
    fs::create_symlink("../dev/ttyUSB1", places_.by_id_dir + "/usb-Prolific_B-port0");
    map(2, places_.by_id_dir + "/usb-FTDI_A-if00-port0");
    map(3, root_ + "/nothing");
    write("notes.txt", "");
    map(4, root_ + "/notes.txt");
    builtin(0, 4);   // a 16550A
    builtin(1, 0);   // a node without a UART behind it
    builtin(10, std::nullopt);
    // ttyS0 (type 4) is listed as built-in COM1, while ttyS1 (type 0) and ttyS10 (no sysfs entry)
    // are not listed. The Prolific link is offered COM5: 2, 3 and 4 are in the map and 1 is
    // ttyS0's.
    EXPECT_EQ(listed(), "Port map " + places_.map_dir + ":\n"
                        "  COM2 -> " + places_.by_id_dir + "/usb-FTDI_A-if00-port0 (" + pty_ + "): present\n"
                        "  COM3 -> " + root_ + "/nothing: missing\n"
                        "  COM4 -> " + root_ + "/notes.txt: not a serial device\n"
                        "Serial devices:\n"
                        "  " + places_.by_id_dir + "/usb-FTDI_A-if00-port0 -> " + pty_ + ": COM2\n"
                        "  " + places_.by_id_dir + "/usb-Prolific_B-port0 -> " + root_ + "/dev/ttyUSB1"
                        ": no COM number reaches it; to use it as COM5:\n"
                        "    ln -s " + places_.by_id_dir + "/usb-Prolific_B-port0 " + places_.map_dir + "/com5\n"
                        "  " + root_ + "/dev/ttyS0: COM1 (built in)\n");
}

// An adapter whose driver shows its latency timer (in sysfs under the tty's
// name), as ftdi_sio does.
TEST_F(PortList, AdaptersShowTheirLatencyTimerWithAHintWhenItIsLong) {
    // Makes a node under dev, a by-id link with a relative target, and, when timer is given, a
    // latency_timer file under the usb-serial folder named after the tty.
    auto adapter = [&](const std::string& by_id, const std::string& tty, std::optional<int> timer) {
        write("dev/" + tty, "");
        fs::create_symlink("../dev/" + tty, places_.by_id_dir + "/" + by_id);
        if (!timer) return;
        fs::create_directories(places_.usb_serial_dir + "/" + tty);
        std::ofstream(places_.usb_serial_dir + "/" + tty + "/latency_timer") << *timer << "\n";
    };
    adapter("usb-FTDI_A-if00-port0", "ttyUSB0", 16);
    adapter("usb-FTDI_B-if00-port0", "ttyUSB1", 1);
    adapter("usb-Prolific_C-port0", "ttyUSB2", std::nullopt);
    map(1, places_.by_id_dir + "/usb-FTDI_A-if00-port0");
    map(2, places_.by_id_dir + "/usb-FTDI_B-if00-port0");
    map(3, places_.by_id_dir + "/usb-Prolific_C-port0");
    builtin(0, 4);
    const std::string text = listed();
    // Only the device section is compared; the whole text is printed if it differs.
    const std::string devices = text.substr(text.find("Serial devices:\n"));
    // 16 ms draws the long-timer hint, where 4,096 records at 16 ms each come to 65.5 s, "about
    // 66". 1 ms shows just its value, and no file shows no timer line. ttyS0's COM1 is taken by
    // the map, so with 1 to 3 mapped it is offered COM4.
    EXPECT_EQ(devices, "Serial devices:\n"
                       "  " + places_.by_id_dir + "/usb-FTDI_A-if00-port0 -> " + root_ + "/dev/ttyUSB0: COM1\n"
                       "    latency timer 16 ms: the adapter holds what the device sends for up to 16 ms before\n"
                       "    it passes it on, and the device answers every packet, record and echo: a firmware\n"
                       "    update of 4,096 records takes about 66 s longer, the echo test at 19200 about 16 times\n"
                       "    as long as the line needs.\n"
                       "    zuvdigi asks the driver for low latency (1 ms) each time it opens the port; for\n"
                       "    every program, until the adapter is unplugged:\n"
                       "      echo 1 | sudo tee " + places_.usb_serial_dir + "/ttyUSB0/latency_timer\n"
                       "  " + places_.by_id_dir + "/usb-FTDI_B-if00-port0 -> " + root_ + "/dev/ttyUSB1: COM2\n"
                       "    latency timer 1 ms\n"
                       "  " + places_.by_id_dir + "/usb-Prolific_C-port0 -> " + root_ + "/dev/ttyUSB2: COM3\n"
                       "  " + root_ + "/dev/ttyS0: no COM number reaches it; to use it as COM4:\n"
                       "    ln -s " + root_ + "/dev/ttyS0 " + places_.map_dir + "/com4\n")
        << text;
}

TEST_F(PortList, ABuiltInPortWhoseNumberIsMappedElsewhereGetsTheNextFreeOne) {
    builtin(0, 4);
    builtin(1, 4);
    map(1, pty_);
    // ttyS0 would be COM1, but COM1 is mapped to the pty, so it is only offered a number. ttyS1
    // keeps COM2 as built in, which leaves COM3.
    EXPECT_EQ(listed(), "Port map " + places_.map_dir + ":\n"
                        "  COM1 -> " + pty_ + ": present\n"
                        "Serial devices:\n"
                        "  " + root_ + "/dev/ttyS0: no COM number reaches it; to use it as COM3:\n"
                        "    ln -s " + root_ + "/dev/ttyS0 " + places_.map_dir + "/com3\n"
                        "  " + root_ + "/dev/ttyS1: COM2 (built in)\n");
}

TEST_F(PortList, WithoutAPortMapFolderTheCommandsMakeItUnderHome) {
    // home is root_ and the map folder under it is never created, so paths under it print with ~.
    // The first offer adds mkdir -p once, and a name with a space is quoted in the ln command.
    // Each offered number then counts as taken: COM1, then COM2.
    places_.home = root_;
    places_.map_dir = root_ + "/.config/zuvdigi";
    fs::create_symlink(pty_, places_.by_id_dir + "/usb-My Adapter");
    fs::create_symlink(pty_, places_.by_id_dir + "/usb-Other");
    EXPECT_EQ(listed(), "Port map ~/.config/zuvdigi: no such folder\n"
                        "Serial devices:\n"
                        "  " + places_.by_id_dir + "/usb-My Adapter -> " + pty_ +
                        ": no COM number reaches it; to use it as COM1:\n"
                        "    mkdir -p ~/.config/zuvdigi\n"
                        "    ln -s '" + places_.by_id_dir + "/usb-My Adapter' ~/.config/zuvdigi/com1\n"
                        "  " + places_.by_id_dir + "/usb-Other -> " + pty_ +
                        ": no COM number reaches it; to use it as COM2:\n"
                        "    ln -s " + places_.by_id_dir + "/usb-Other ~/.config/zuvdigi/com2\n");
}

TEST_F(PortList, EmptyPlacesSayWhatIsMissing) {
    fs::create_directories(places_.map_dir);
    // An existing but empty map folder, and empty by-id and dev folders, each give their own
    // one-line notice.
    EXPECT_EQ(listed(), "Port map " + places_.map_dir + ": no entries\nSerial devices: none found\n");
    // An empty map_dir gives the report used when neither XDG_CONFIG_HOME nor HOME is set, and a
    // device can then be offered no number at all.
    places_.map_dir.clear();
    write("dev/ttyUSB0", "");
    fs::create_symlink("../dev/ttyUSB0", places_.by_id_dir + "/usb-X");
    EXPECT_EQ(listed(), "Port map: none (neither XDG_CONFIG_HOME nor HOME is set)\n"
                        "Serial devices:\n"
                        "  " + places_.by_id_dir + "/usb-X -> " + root_ + "/dev/ttyUSB0"
                        ": no COM number reaches it, and there is no port map to add one to\n");
}

TEST_F(PortList, WhenAllTwentyNumbersAreTakenNoneIsOffered) {
    // Every number from 1 to max_com_number is mapped, which the expected text puts at 20, so the
    // USB node gets no offer.
    for (int n = 1; n <= max_com_number; ++n) map(n, pty_);
    write("dev/ttyUSB0", "");
    fs::create_symlink("../dev/ttyUSB0", places_.by_id_dir + "/usb-X");
    const std::string text = listed();
    EXPECT_NE(text.find("usb-X -> " + root_ + "/dev/ttyUSB0: no COM number reaches it, and all 20 are taken\n"),
              std::string::npos)
        << text;
}

}  // namespace
}  // namespace zuv
