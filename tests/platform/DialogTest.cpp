/*
 * Checks the message-box service. A DialogRequest carries text, caption, type and a button mask.
 * DialogRecorder answers requests without showing anything, first from queued answers and then by
 * a default pick among the offered buttons, and records every request. Dialogs() returns the
 * installed service, or a fallback when none is installed.
 */
#include "TestSupport.h"

#include "platform/DialogService.h"

#include <gtest/gtest.h>

#include <thread>

using namespace kt;

namespace {

// Only text and buttons are set; the caption and type keep their defaults.
DialogRequest request(unsigned buttons, std::string text = "t") {
    DialogRequest r;
    r.text = std::move(text);
    r.buttons = buttons;
    return r;
}

TEST(DialogRecorder, DefaultAnswers) {
    // Defaults follow a fixed preference: OK first, then Yes, Cancel over No, Retry over Abort and
    // Ignore, and Ignore over Abort.
    const std::pair<unsigned, int> cases[] = {
        {mbOK, mrOk},
        {mbOK | mbCancel, mrOk},
        {mbYes | mbNo, mrYes},
        {mbYes | mbNo | mbCancel, mrYes},
        {mbNo | mbCancel, mrCancel},
        {mbAbort | mbRetry | mbIgnore, mrRetry},
        {mbAbort | mbIgnore, mrIgnore},
        {mbNo, mrNo},
        {mbAbort, mrAbort},
        {mbCancel | mbOK | mbYes, mrOk},
    };
    DialogRecorder rec;
    for (const auto& [buttons, expected] : cases) EXPECT_EQ(rec.ShowMessage(request(buttons)), expected) << buttons;
    EXPECT_EQ(rec.count(), std::size(cases));
}

TEST(DialogRecorder, QueuedAnswersFirstAndRecords) {
    DialogRecorder rec;
    rec.queueAnswer(mrNo);
    rec.queueAnswer(mrCancel);
    DialogRequest r = request(mbYes | mbNo | mbCancel, "保存吗?");
    r.caption = "确认";
    r.type = DialogType::Confirmation;
    EXPECT_EQ(rec.ShowMessage(r), mrNo);
    EXPECT_EQ(rec.ShowMessage(request(mbYes | mbNo | mbCancel, "second")), mrCancel);
    // The queue is used up in order, so the third call gets the default Yes.
    EXPECT_EQ(rec.ShowMessage(request(mbYes | mbNo | mbCancel, "third")), mrYes);
    EXPECT_EQ(rec.texts(), (std::vector<std::string>{"保存吗?", "second", "third"}));
    const auto reqs = rec.requests();
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[0].caption, "确认");
    EXPECT_EQ(reqs[0].type, DialogType::Confirmation);
    rec.queueAnswer(mrAbort);
    rec.clear();
    EXPECT_EQ(rec.count(), 0u);
    EXPECT_EQ(rec.ShowMessage(request(mbOK)), mrOk); // clear also drops queued answers
}

TEST(DialogService, InstalledServiceAndDefault) {
    // The test main installs its recorder.
    EXPECT_EQ(&Dialogs(), &kttest::Dialogs());
    Dialogs().ShowMessage(request(mbOK, "via service"));
    EXPECT_EQ(kttest::Dialogs().texts(), std::vector<std::string>{"via service"});

    // The fallback is a different object that still answers by default. The recorder is
    // reinstalled at the end so later tests keep recording.
    SetDialogService(nullptr);
    DialogService& fallback = Dialogs();
    EXPECT_NE(&fallback, &kttest::Dialogs());
    EXPECT_EQ(fallback.ShowMessage(request(mbYes | mbNo)), mrYes);
    DialogRecorder mine;
    SetDialogService(&mine);
    EXPECT_EQ(&Dialogs(), &mine);
    SetDialogService(&kttest::Dialogs());
}

TEST(DialogRecorder, SeveralThreads) {
    DialogRecorder rec;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&rec] {
            for (int i = 0; i < 100; ++i) rec.ShowMessage(request(mbOK));
        });
    for (auto& th : threads) th.join();
    // Four threads times 100 calls must leave no record lost.
    EXPECT_EQ(rec.count(), 400u);
}

} // namespace
