// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <memory>

#include "update/update_session.h"

namespace kt {

class Live_Monitor;
class String_Table;

// The post-flight's watch on the broker through the live monitor's core: the configuration's
// saved broker parameters, a subscription to every publish-row topic, nothing ever published.
// It connects under a client identifier of its own and without a will, so the device's session
// is never taken over and nothing is sent in its name. Retained messages are old news and do not
// count as the device's first message.
class Broker_Message_Watch final : public Message_Watch {
  public:
    explicit Broker_Message_Watch(const String_Table& strings);
    ~Broker_Message_Watch() override;

    bool Start(const QString& conf_dir, QString& why) override;
    void Poll() override;
    Link State() const override;
    QString Unreachable_Reason() const override;
    QString First_Topic() const override { return First; }
    void Stop() override;

    // Time limit of each stage of a connection attempt; tests shorten it.
    void Set_Time_Limit(int milliseconds) { Limit_Ms = milliseconds; }

  private:
    const String_Table& Strings;
    std::unique_ptr<Live_Monitor> Monitor;
    QString First;
    bool Ever_Connected = false;
    int Limit_Ms = 0;
};

// The client identifier the watch connects under: the device's with a suffix, never the same.
QByteArray Watch_Client_Id(const QByteArray& device_id);

} // namespace kt
