/*
 * Holds the process-wide dialog service pointer and implements the recorder used when none is
 * installed. Dialogs() returns the installed service, or else a recorder that is never destroyed.
 * The recorder logs each request under its mutex and answers from a queue of scripted results, or
 * else from the request's buttons.
 */
#include "DialogService.h"

#include <atomic>

namespace kt {

DialogService::~DialogService() = default;

namespace {
std::atomic<DialogService*> g_service{nullptr};

DialogRecorder& fallback() {
    static DialogRecorder* r = new DialogRecorder; // may be asked during exit
    return *r;
}

// Picks by fixed preference, not bit order: mbYes|mbNo gives mrYes, mbOK|mbCancel gives mrOk, and
// mbNo alone gives mrNo.
int defaultAnswer(unsigned buttons) {
    static const std::pair<unsigned, int> order[] = {
        {mbOK, mrOk}, {mbYes, mrYes}, {mbRetry, mrRetry}, {mbIgnore, mrIgnore},
        {mbCancel, mrCancel}, {mbNo, mrNo}, {mbAbort, mrAbort},
    };
    for (const auto& [bit, result] : order)
        if (buttons & bit) return result;
    if (buttons & mbYesToAll) return mrYesToAll;
    if (buttons & mbAll) return mrAll;
    if (buttons & mbNoToAll) return mrNoToAll;
    return mrOk; // a box with no button still closes as OK
}
} // namespace

DialogService& Dialogs() {
    // Acquire pairs with the release store in SetDialogService, so a service prepared before it
    // was installed is seen complete.
    DialogService* s = g_service.load(std::memory_order_acquire);
    return s ? *s : fallback();
}

void SetDialogService(DialogService* service) { g_service.store(service, std::memory_order_release); }

int DialogRecorder::ShowMessage(const DialogRequest& request) {
    std::lock_guard<std::mutex> lock(mu_);
    requests_.push_back(request);
    // Scripted answers are given in order, whatever buttons the request offers.
    if (!answers_.empty()) {
        const int a = answers_.front();
        answers_.pop_front();
        return a;
    }
    return defaultAnswer(request.buttons);
}

void DialogRecorder::queueAnswer(int modalResult) {
    std::lock_guard<std::mutex> lock(mu_);
    answers_.push_back(modalResult);
}

std::vector<DialogRequest> DialogRecorder::requests() const {
    std::lock_guard<std::mutex> lock(mu_);
    return requests_;
}

std::vector<std::string> DialogRecorder::texts() const {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<std::string> out;
    out.reserve(requests_.size());
    for (const auto& r : requests_) out.push_back(r.text);
    return out;
}

void DialogRecorder::clear() {
    std::lock_guard<std::mutex> lock(mu_);
    requests_.clear();
    answers_.clear();
}

size_t DialogRecorder::count() const {
    std::lock_guard<std::mutex> lock(mu_);
    return requests_.size();
}

} // namespace kt
