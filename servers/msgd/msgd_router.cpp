// Where each frame goes: handshakes, the delivery rules, subscriptions, registrations, kept
// messages and the departure notice.
#include "msgd.h"

#include "kivmsg_name.h"

#include <algorithm>
#include <cstring>

namespace msgd {

namespace {

// Flag bits 2 and 3 ask the server to keep the message for programs that connect later.
const uint32_t KEEP_FLAGS = 4 | 8;
// A broadcast of state sent on change only: its latest copy is kept while its sender stays.
const uint32_t STATE_FLAGS = 3;
// Distinct subscriptions one connection may hold.
const size_t MAX_FILTERS = 1024;

template <class T> bool record_of(const KIVMSG_frame &frame, T &out)
{
    if (frame.data.size() != sizeof out)
        return false;
    memcpy(&out, frame.data.data(), sizeof out);
    return true;
}

} // namespace

FramePtr Router::frame_of(int type, uint32_t flags, const std::string &source,
                          const std::string &dest, const void *data, size_t size)
{
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    const NETMSG_entry *entry = NETPACK_find_msg_by_type(type);
    KIVMSG_frame_encode(*bytes, type, flags, source, dest, size ? entry->ds_tie : "", data, size);
    return bytes;
}

void Router::send_to(Conn &c, const FramePtr &frame)
{
    c.enqueue(frame);
    if (!c.dirty) {
        c.dirty = true;
        dirty_.push_back(&c);
    }
}

std::vector<Conn *> Router::take_dirty()
{
    std::vector<Conn *> out;
    out.swap(dirty_);
    for (Conn *c : out)
        c->dirty = false;
    return out;
}

Conn *Router::registered_named(const std::string &name, const Conn *except) const
{
    Conn *found = nullptr;
    for (Conn *c : conns_)
        if (c != except && c->registered && c->name == name &&
            (!found || c->reg_seq > found->reg_seq))
            found = c;
    return found;
}

void Router::greet(Conn &c, KIVMSG_frame &frame)
{
    NET_SERVER_ClientHandshake hello;
    std::string reason;
    if (!record_of(frame, hello)) {
        c.doom("handshake without a bus name");
        return;
    }
    if (!KIVMSG_name_ok(c.greeting_name, reason)) {
        c.doom("handshake refused: " + reason);
        return;
    }
    c.greeted = true;
    c.name = c.greeting_name;
    if (lines_.allow(mono_now()))
        LIBKIV_report("%s connected", c.who().c_str());

    // A program that joins learns every instrument still registered, every kept message
    // meant for it and, when it asks, the latest state of every program still connected, all
    // before the answer that opens its link.
    std::vector<Conn *> regs;
    for (Conn *r : conns_)
        if (r->registered)
            regs.push_back(r);
    std::sort(regs.begin(), regs.end(),
              [](const Conn *a, const Conn *b) { return a->reg_seq < b->reg_seq; });
    for (Conn *r : regs)
        send_to(c, frame_of(MSG_SERVER_INSTRUMENTINFO, 1, r->name, "", &r->reg, sizeof r->reg));
    for (const FramePtr &kept : kept_.replay_for(c.name))
        send_to(c, kept);
    if (frame.flags & KIVMSG_HELLO_WANTS_STATE)
        for (const FramePtr &state : latest_.replay())
            send_to(c, state);

    NET_SERVER_ServerHandshake answer = {};
    memcpy(answer.name, hello.name, sizeof answer.name);
    answer.version = KIVMSG_FRAME_VERSION;
    send_to(c, frame_of(MSG_SERVER_SERVERHANDSHAKE, 0, "", c.name, &answer, sizeof answer));
}

FramePtr Router::route(Conn &from, KIVMSG_frame &frame)
{
    FramePtr out = frame_of(frame.type, frame.flags, from.name, frame.dest, frame.data.data(),
                            frame.data.size());
    // Registrations reach every link whatever its filters: each keeps the table of
    // instruments, and hands the announcement to its program only when its filters take it.
    bool everyone = frame.type == MSG_SERVER_INSTRUMENTINFO;
    for (Conn *c : conns_) {
        if (!c->greeted || c->doomed())
            continue;
        if (everyone || KIVMSG_delivers(c->name, c->filters, table_, frame.type, frame.flags,
                                        from.name, frame.dest))
            send_to(*c, out);
    }
    if (frame.flags & KEEP_FLAGS)
        kept_.store(frame.type, frame.flags, from.name, frame.dest, out);
    return out;
}

void Router::set_filter(Conn &c, KIVMSG_frame &frame, bool add)
{
    NET_SERVER_Filter wire;
    if (!record_of(frame, wire)) {
        c.bad_frame("subscription without its record");
        return;
    }
    KIVMSG_filter filter;
    std::string reason;
    if (!KIVMSG_filter_make(wire.msg, wire.tag, wire.group, filter, reason)) {
        c.bad_frame(reason);
        return;
    }
    auto same = [&](const KIVMSG_filter &f) {
        return f.type == filter.type && f.tag == filter.tag && f.group == filter.group;
    };
    if (!add) {
        std::erase_if(c.filters, same);
        return;
    }
    // Each broadcast is matched against every subscription: one copy of each, and a bound.
    if (std::any_of(c.filters.begin(), c.filters.end(), same))
        return;
    if (c.filters.size() >= MAX_FILTERS) {
        c.bad_frame("subscription refused: " + std::to_string(MAX_FILTERS) +
                    " subscriptions already");
        return;
    }
    c.filters.push_back(std::move(filter));
}

void Router::registration(Conn &c, KIVMSG_frame &frame)
{
    if (!record_of(frame, c.reg)) {
        c.bad_frame("registration without its record");
        return;
    }
    c.registered = true;
    c.reg_seq = next_reg_seq_++;
    table_.set(c.name, c.reg);
    route(c, frame);
}

void Router::on_frame(Conn &from, KIVMSG_frame &frame)
{
    if (from.doomed())
        return;
    if (!from.greeted) {
        if (frame.type == MSG_SERVER_CLIENTHANDSHAKE)
            greet(from, frame);
        else
            from.doom("first frame is type " + std::to_string(frame.type) +
                      ", not the handshake");
        return;
    }
    switch (frame.type) {
    case MSG_SERVER_HEARTBEAT: {
        NET_SERVER_Heartbeat beat = {};
        beat.sendtime = UTIL_ftime();
        send_to(from, frame_of(MSG_SERVER_HEARTBEAT, 0, "", from.name, &beat, sizeof beat));
        return;
    }
    case NET_SERVER_ADDFILTER:
    case NET_SERVER_DELETFILTER:
        set_filter(from, frame, frame.type == NET_SERVER_ADDFILTER);
        return;
    case MSG_SERVER_INSTRUMENTINFO:
        registration(from, frame);
        return;
    case MSG_SERVER_CLIENTHANDSHAKE:
    case MSG_SERVER_SERVERHANDSHAKE:
    case MSG_SERVER_TERMINATE:
    case MSG_NOTIFY_CLIENT_TERMINATE:
        from.bad_frame(std::string(NETPACK_find_msg_by_type(frame.type)->name) +
                       " is the server's own message");
        return;
    default:
        // No program can have such a name, and receivers print the destination.
        if (std::string reason; !frame.dest.empty() && !KIVMSG_name_ok(frame.dest, reason)) {
            from.bad_frame("destination refused: " + reason);
            return;
        }
        FramePtr out = route(from, frame);
        if (frame.flags == STATE_FLAGS && frame.dest.empty())
            latest_.store(from.id(), from.name, frame.type, out);
    }
}

void Router::remove(Conn *c, const std::string &why)
{
    std::erase(conns_, c);
    std::erase(dirty_, c);
    bool logged = lines_.allow(mono_now());
    if (!c->greeted) {
        if (logged)
            LIBKIV_report("%s closed before its handshake: %s", c->who().c_str(),
                          KIVMSG_printable(why).c_str());
        return;
    }
    if (logged)
        LIBKIV_report("%s left: %s", c->who().c_str(), KIVMSG_printable(why).c_str());
    latest_.forget(c->id());
    // Every program learns that this one left; when another program of the same name is still
    // registered, its registration is announced again so that the tables keep it.
    table_.drop(c->name);
    FramePtr notice = frame_of(MSG_NOTIFY_CLIENT_TERMINATE, 1, c->name, "", nullptr, 0);
    for (Conn *other : conns_)
        if (other->greeted && !other->doomed())
            send_to(*other, notice);
    if (Conn *still = registered_named(c->name, c)) {
        table_.set(still->name, still->reg);
        FramePtr again = frame_of(MSG_SERVER_INSTRUMENTINFO, 1, still->name, "", &still->reg,
                                  sizeof still->reg);
        for (Conn *other : conns_)
            if (other->greeted && !other->doomed())
                send_to(*other, again);
    }
}

void Router::announce_stop()
{
    FramePtr notice = frame_of(MSG_SERVER_TERMINATE, 0, "", "", nullptr, 0);
    for (Conn *c : conns_)
        if (c->greeted && !c->doomed())
            send_to(*c, notice);
}

} // namespace msgd
