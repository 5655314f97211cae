#include "controls/StepTimer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace controls
{
namespace
{
    int carriers = 0;

    // One period's round: its members in the order they joined, and the framework timer that
    // ticks it while it has members and no carrier's frames do.
    class Round : private juce::Timer
    {
    public:
        explicit Round (int period) : periodMs (period) {}

        void add (StepTimer& member)
        {
            members.push_back (&member);

            if (members.size() == 1)
            {
                dueMs = juce::Time::getMillisecondCounterHiRes() + periodMs;
                follow();
            }
        }

        void remove (StepTimer& member)
        {
            const auto it = std::find (members.begin(), members.end(), &member);

            if (it == members.end())
                return;

            // During a round a member may stop another (or delete it): the place is emptied and
            // the list closed up once the round is over, so the round's walk stays valid.
            if (calling)
            {
                *it = nullptr;
                return;
            }

            members.erase (it);
            follow();
        }

        /** Runs the framework timer only while there are members and nothing carries them. */
        void follow()
        {
            if (members.empty() || carriers > 0)
                stopTimer();
            else if (! isTimerRunning())
                startTimer (periodMs);
        }

        /** A frame at nowMs, about frameMs after the last: ticks for every period that has come
            due by the frame's middle. A round shorter than a frame ticks more than once in it,
            so that what counts its ticks (a count-in, a decay, a history's scroll) keeps its
            pace at any display rate; the frame paints once after them all. */
        void frame (double nowMs, double frameMs)
        {
            constexpr int mostTicksAFrame = 4;

            for (int i = 0; i < mostTicksAFrame && ! members.empty() && nowMs + 0.5 * frameMs >= dueMs; ++i)
            {
                dueMs += periodMs;
                tick();
            }

            // After a stall the missed ticks are dropped, not caught up with.
            if (dueMs < nowMs)
                dueMs = nowMs + periodMs;
        }

    private:
        void timerCallback() override { tick(); }

        void tick()
        {
            // A member that runs a modal loop lets the framework tick this round again from
            // inside it: the inner tick is skipped, so no member is called twice at once.
            if (calling)
                return;

            // Members that join during the round wait for the next one.
            const auto count = members.size();
            calling = true;

            for (size_t i = 0; i < count; ++i)
                if (auto* member = members[i])
                    member->timerCallback();

            calling = false;
            members.erase (std::remove (members.begin(), members.end(), nullptr), members.end());
            follow();
        }

        const int periodMs;
        double dueMs = 0.0;
        bool calling = false;
        std::vector<StepTimer*> members;
    };

    // Made once and never destroyed: a round outliving the framework's timer thread would stop a
    // timer whose thread and lock are gone. Every round is stopped once its members have gone.
    std::map<int, std::unique_ptr<Round>>& rounds()
    {
        static auto* const all = new std::map<int, std::unique_ptr<Round>>();
        return *all;
    }

    Round& roundOf (int periodMs)
    {
        auto& round = rounds()[periodMs];

        if (round == nullptr)
            round = std::make_unique<Round> (periodMs);

        return *round;
    }

    void followCarriers()
    {
        for (auto& entry : rounds())
            entry.second->follow();
    }

    double lastFrameMs = 0.0;
}

void framePassed (double nowMs)
{
    // Two windows' carriers, or a frame after a long pause, make a gap that says nothing of the
    // display's rate: the usual range of frame rates bounds it.
    const auto frameMs = juce::jlimit (4.0, 34.0, nowMs - lastFrameMs);
    lastFrameMs = nowMs;

    // A member may start a timer of a new period, adding a round: the map's walk stays valid.
    for (auto& entry : rounds())
        entry.second->frame (nowMs, frameMs);
}

StepTimer::~StepTimer()
{
    stopTimer();
}

void StepTimer::startTimer (int newPeriodMs)
{
    newPeriodMs = juce::jmax (1, newPeriodMs);

    if (newPeriodMs == periodMs)
        return;

    stopTimer();
    periodMs = newPeriodMs;
    roundOf (periodMs).add (*this);
}

void StepTimer::startTimerHz (int hz)
{
    if (hz > 0)
        startTimer (1000 / hz);
    else
        stopTimer();
}

void StepTimer::stopTimer()
{
    if (periodMs == 0)
        return;

    roundOf (periodMs).remove (*this);
    periodMs = 0;
}

FrameCarrier::FrameCarrier (juce::Component& window)
    : frames (std::make_unique<juce::VBlankAttachment> (&window, [] { framePassed (juce::Time::getMillisecondCounterHiRes()); }))
{
    ++carriers;
    followCarriers();
}

FrameCarrier::~FrameCarrier()
{
    frames.reset();
    --carriers;
    followCarriers();
}
}
