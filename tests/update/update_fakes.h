// SPDX-License-Identifier: MIT
// Fake clock, echo client and launcher for the device update tests.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "platform/clock.h"
#include "platform/echo_client.h"
#include "platform/program_launcher.h"

namespace kt::test {

// A clock whose sleeps only move the tick on.
class Fake_Clock final : public Clock {
  public:
    qint64 Now_Ms() override { return Now; }
    void Sleep_Ms(int ms) override { Now += ms; }
    qint64 Now = 1000;
};

// An echo client that plays a script, one letter per request; the last letter repeats:
// R a reply after 1 ms, L a reply just before the time-out, Z a reply without data, S silence (400 ms), U a host that
// cannot be resolved, F a request that cannot be made.
class Script_Echo final : public Echo_Client {
  public:
    Script_Echo(Fake_Clock& clock, QString script) : Time(clock), Script(std::move(script)) {}

    Echo_Result Echo(const QString& host, const QByteArray& data, int timeout_ms,
                     const std::function<void()>& idle) override
    {
        Hosts.append(host);
        Last_Data = data;
        Last_Timeout = timeout_ms;
        const QChar step = Script.isEmpty() ? u'S' : Script[std::min<qsizetype>(Calls, Script.size() - 1)];
        ++Calls;
        if (During_Echo)
            During_Echo();
        if (idle)
            idle();
        switch (step.unicode()) {
        case u'R':
            Time.Now += 1;
            return {Echo_Result::Status::Answered, 8 + static_cast<int>(data.size()), {}};
        case u'L':
            Time.Now += timeout_ms - 1;
            return {Echo_Result::Status::Answered, 8 + static_cast<int>(data.size()), {}};
        case u'Z':
            Time.Now += 1;
            return {Echo_Result::Status::Answered, 0, {}};
        case u'U':
            return {Echo_Result::Status::Unresolvable, 0, QStringLiteral("cannot be resolved")};
        case u'F':
            return {Echo_Result::Status::Failed, 0, QStringLiteral("sockets refused")};
        default:
            Time.Now += timeout_ms;
            return {Echo_Result::Status::Timed_Out, 0, {}};
        }
    }

    Fake_Clock& Time;
    QString Script;
    int Calls = 0;
    QStringList Hosts;
    QByteArray Last_Data;
    int Last_Timeout = 0;
    std::function<void()> During_Echo;
};

// A launcher whose programs end after a set number of looks (-1: never), or cannot be started.
class Fake_Launcher final : public Process_Launcher {
  public:
    class Process final : public Running_Process {
      public:
        Process(Fake_Launcher& owner) : Owner(owner) {}
        bool Has_Ended() override
        {
            ++Owner.Looks;
            if (Owner.During_Look)
                Owner.During_Look();
            return Owner.Ends_After >= 0 && Owner.Looks > Owner.Ends_After;
        }
        std::optional<int> Exit_Code() const override { return Owner.Exit_Code; }
        Fake_Launcher& Owner;
    };

    std::unique_ptr<Running_Process> Start(const QString& program) override
    {
        Started.append(program);
        if (On_Start)
            On_Start();
        if (!Startable)
            return nullptr;
        return std::make_unique<Process>(*this);
    }

    bool Startable = true;
    int Ends_After = 0;
    int Looks = 0;
    std::optional<int> Exit_Code = 0; // what an ended program reports
    QStringList Started;
    std::function<void()> On_Start;
    std::function<void()> During_Look;
};

} // namespace kt::test
