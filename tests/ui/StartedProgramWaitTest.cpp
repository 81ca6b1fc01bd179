// The completion's wait for the Scrivel it has just started: it ends when
// that program is ready for input or has ended, gives up at its longest,
// and ends at once when a stop is asked for or no such program was started.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "ui/StartedProgramWait.h"

namespace {

// A helper program of the tests (tests/support), started by this process,
// ended with the object.
class CChildProgram {
public:
    CChildProgram(const std::string& name, const std::string& args)
    {
        char self[MAX_PATH];
        ::GetModuleFileNameA(nullptr, self, MAX_PATH);
        std::string exe = self;
        exe = exe.substr(0, exe.rfind('\\'));              // ...\tests\ui
        exe = exe.substr(0, exe.rfind('\\')) + "\\bin\\" + name;  // ...\tests\bin\NAME
        std::string line = "\"" + exe + "\" " + args;
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        m_bStarted = ::CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &m_pi) != FALSE;
    }
    ~CChildProgram()
    {
        if (!m_bStarted)
            return;
        ::TerminateProcess(m_pi.hProcess, 0);
        ::WaitForSingleObject(m_pi.hProcess, 10000);
        ::CloseHandle(m_pi.hProcess);
        ::CloseHandle(m_pi.hThread);
    }
    CChildProgram(const CChildProgram&) = delete;
    CChildProgram& operator=(const CChildProgram&) = delete;

    bool IsStarted() const { return m_bStarted; }
    bool HasEnded() const { return ::WaitForSingleObject(m_pi.hProcess, 0) == WAIT_OBJECT_0; }

private:
    PROCESS_INFORMATION m_pi = {};
    bool m_bStarted = false;
};

const char* Text(CStartedProgram result)
{
    switch (result) {
    case CStartedProgram::NotFound: return "not found";
    case CStartedProgram::Ready: return "ready";
    case CStartedProgram::GaveUp: return "gave up";
    case CStartedProgram::Stopped: return "stopped";
    }
    return "?";
}

TEST(StartedProgramWaitTest, EndsWhenTheProgramIsReady_HasEnded_TakesTooLong_OrIsStopped)
{
    const std::string held = std::string(std::getenv("TEMP") ? std::getenv("TEMP") : "C:\\") + "\\started-wait.txt";
    ::CloseHandle(::CreateFileA(held.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    struct Case {
        const char* what;
        const char* program;  // started by this test, or none
        std::string args;
        const char* waitedFor;
        DWORD dwMaxMs;
        LONG nStop;
        CStartedProgram expected;
        bool bEndsByItself;
    };
    const std::string holdLong = "\"" + held + "\" 600000 read";
    const Case cases[] = {
        { "none started", nullptr, "", "idlewnd.exe", 60000, 0, CStartedProgram::NotFound, false },
        { "another name", "idlewnd.exe", "loop", "scrivel.exe", 60000, 0, CStartedProgram::NotFound, false },
        { "a window that takes its messages", "idlewnd.exe", "loop", "idlewnd.exe", 60000, 0,
          CStartedProgram::Ready, false },
        { "no messages taken, ends", "idlewnd.exe", "busy 500", "idlewnd.exe", 60000, 0, CStartedProgram::Ready,
          true },
        { "no messages taken, stays", "idlewnd.exe", "busy 600000", "idlewnd.exe", 300, 0, CStartedProgram::GaveUp,
          false },
        { "a stop asked for", "idlewnd.exe", "busy 600000", "idlewnd.exe", 60000, 1, CStartedProgram::Stopped,
          false },
        // No window, so nothing to wait for: it counts as ready at once.
        { "a program without windows", "holdfile.exe", holdLong, "holdfile.exe", 60000, 0, CStartedProgram::Ready,
          false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CChildProgram> child;
        if (c.program) {
            child.reset(new CChildProgram(c.program, c.args));
            ASSERT_TRUE(child->IsStarted());
        }
        volatile LONG nStop = c.nStop;
        EXPECT_STREQ(Text(c.expected), Text(WaitForStartedProgram(c.waitedFor, c.dwMaxMs, &nStop)));
        if (c.bEndsByItself) {
            EXPECT_TRUE(child->HasEnded());
        }
    }
    ::DeleteFileA(held.c_str());
}

}  // namespace
