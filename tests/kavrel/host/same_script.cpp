#include "tests/kavrel/host/same_script.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>

#include "pcsim/chips/keyboard.h"
#include "pcsim/chips/uart.h"
#include "pcsim/dos/dos.h"
#include "pcsim/line/serial_peer.h"
#include "pcsim/machine.h"
#include "tests/kavrel/host/dosbox_session.h"
#include "tests/support/host/freedos_session.h"
#include "tests/support/host/host_test.h"
#include "tests/support/host/line_peer.h"

namespace kavreltest {

using dosboxtest::DosboxSession;
using hosttest::LinePeer;
using hosttest::Pause;

namespace {

std::string NullModem(const LinePeer& peer)
{
    return "nullmodem server:127.0.0.1 port:" + std::to_string(peer.Port()) + " transparent:1";
}

}  // namespace

std::vector<Step> CrossPlatformScript()
{
    std::string lines;
    for (int i = 1; i <= 30; ++i) lines += "Line " + std::to_string(i) + "\r\n";
    return {
        {Step::Grab, "", 0.3},                       // the program's screen
        {Step::Key, "Alt-C", 0.5},
        {Step::Grab, "", 0.3},                       // the first pop-up
        {Step::Key, "Alt-E", 0.3},
        {Step::Type, "cd\rx\r", 0.5},
        {Step::Grab, "", 0.3},                       // echo on
        {Step::Key, "Alt-E", 0.3},
        {Step::Send, "one\r\ntwo\nthree\rfour\r\n" + lines, 4.0},
        {Step::Grab, "", 0.3},                       // scrolled
        {Step::Key, "Alt-D", 0.5},
        {Step::Type, "12", 0.5},
        {Step::Grab, "", 0.3},                       // the number field
        {Step::Type, "\r", 0.3},
        {Step::Grab, "", 2.0},                       // "Dialing - 12"
        {Step::Key, "Alt-L", 0.5},
        {Step::Grab, "", 0.3},                       // the file name field
        {Step::Type, "\r", 0.5},
        {Step::Key, "Alt-X", 0.5},
        {Step::Grab, "", 0.3},                       // the program's screen again
    };
}

// "Alt-C" as xdotool names it: "alt+c".
std::string XdotoolName(const std::string& key)
{
    std::string name;
    for (char c : key) name.push_back(c == '-' ? '+' : static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (name.size() > 1 && name[0] == 'f' && std::isdigit(static_cast<unsigned char>(name[1]))) name[0] = 'F';
    return name;
}

std::vector<ScreenGrab> RunInDosbox(const std::vector<Step>& script)
{
    LinePeer peer;
    peer.Reply("ATZ\r", "OK");
    DosboxSession dosbox({"GRAB.COM", "KAVREL.COM", "FOREGND.COM"});
    dosbox.Start(NullModem(peer), {"GRAB", "KAVREL", "ECHO up> UP.TXT", "FOREGND", "GRAB > SAVE.TXT"});
    if (!dosbox.WaitFile("UP.TXT", 30)) return {};
    Pause(0.5);
    for (const Step& step : script) {
        switch (step.kind) {
        case Step::Key: dosbox.Key(XdotoolName(step.text)); break;
        case Step::Type: dosbox.Type(step.text); break;
        case Step::Send: peer.Send(step.text); break;
        case Step::Grab: dosbox.Grab(); break;
        }
        Pause(step.seconds);
    }
    dosbox.Key("q");
    if (!dosbox.WaitExit(30)) return {};
    return dosbox.Grabs();
}

std::vector<ScreenGrab> RunInPcsim(const std::vector<Step>& script)
{
    pcsim::Settings settings;
    settings.serial_peers[0] = pcsim::Settings::SerialPeerKind::Device;
    settings.drive_c = hosttest::ScratchDrive("kavrel_dosbox_same_script");
    pcsim::Machine machine(settings);
    pcsim::SerialPeer& peer = *machine.serial_peer(0);
    peer.Reply("ATZ\r", "OK");
    for (const char* name : {"GRAB.COM", "KAVREL.COM", "FOREGND.COM", "GRAB.COM"})
        machine.dos().AddProgram(hosttest::ProgramPath(name));
    auto started = [&] { return machine.dos().Programs().size() >= 3 && machine.dos().Programs()[2].started; };
    if (!machine.RunUntil(started).ok() || !machine.RunTicks(10).ok()) return {};
    auto delivered = [&] { return machine.keyboard().Pending() == 0; };
    for (const Step& step : script) {
        switch (step.kind) {
        case Step::Key: machine.keyboard().Press(step.text); break;
        case Step::Type: machine.keyboard().Type(step.text); break;
        case Step::Send: peer.Send(step.text); break;
        case Step::Grab: machine.keyboard().Press("F12"); break;
        }
        if (!machine.RunUntil(delivered).ok()) return {};
        if (!machine.RunTicks(static_cast<uint32_t>(step.seconds * 18.2) + 2).ok()) return {};
    }
    machine.keyboard().Type("q");
    if (!machine.RunUntil([&] { return machine.dos().AllProgramsDone(); }).ok()) return {};
    std::ifstream file(settings.drive_c + "/GRABS.DAT", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), {});
    std::vector<ScreenGrab> grabs(bytes.size() / sizeof(ScreenGrab));
    if (!grabs.empty()) std::memcpy(grabs.data(), bytes.data(), grabs.size() * sizeof(ScreenGrab));
    return grabs;
}

std::string QemuKeyName(const std::string& key)
{
    std::string name;
    for (char c : key) name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return name;
}

std::vector<ScreenGrab> RunInFreedos(const std::vector<Step>& script)
{
    LinePeer peer;
    peer.Reply("ATZ\r", "OK");
    hosttest::FreedosSession freedos({"GRAB.COM", "KAVREL.COM", "FOREGND.COM"});
    freedos.RemoveFile("NASM.EXE");  // room for GRABS.DAT, 32 KB
    freedos.Start({"GRAB", "KAVREL", "ECHO up> UP.TXT", "FOREGND", "GRAB > SAVE.TXT", "ECHO done> DONE.TXT"},
                  hosttest::FreedosSession::TcpLine(peer.Port()));
    if (!freedos.WaitFile("UP.TXT", 30)) return {};
    Pause(0.5);
    for (const Step& step : script) {
        switch (step.kind) {
        case Step::Key: freedos.Key(QemuKeyName(step.text)); break;
        case Step::Type: freedos.Type(step.text); break;
        case Step::Send: peer.Send(step.text); break;
        case Step::Grab: freedos.Key("f12"); break;
        }
        Pause(step.seconds);
    }
    freedos.Type("q");
    if (!freedos.WaitFile("DONE.TXT", 30)) return {};
    std::string bytes = freedos.FileText("GRABS.DAT");
    std::vector<ScreenGrab> grabs(bytes.size() / sizeof(ScreenGrab));
    if (!grabs.empty()) std::memcpy(grabs.data(), bytes.data(), grabs.size() * sizeof(ScreenGrab));
    return grabs;
}

}  // namespace kavreltest
