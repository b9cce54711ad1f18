#pragma once

// A platform that shows nothing: it reads descriptions from the folder the
// build compiled them into, and records what the core asks of it.
#include <forms/Backend.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

struct FakeBackend final : forms::Backend {
    struct Peer final : forms::FormPeer {
        void show() override { shown = true, ++raised; }
        void hide() override { shown = false; }
        bool visible() const override { return shown; }
        bool shown = false;
        int raised = 0;
    };

    String executablePath() const override { return "/opt/ShowTime.App/bin/SHOWTIME.bin"; }
    std::string_view compiledDescription(std::string_view name) const override;
    std::unique_ptr<forms::FormPeer> realize(TForm &form) override
    {
        realized.push_back(&form);
        return std::make_unique<Peer>();
    }
    void run(TForm &mainForm) override
    {
        mainForm.Show();
        if (duringRun)
            duringRun();
    }
    void terminate() override { ++terminated; }
    // The dialog returns at once, as if closed.
    void showMessage(const String &caption, const String &text, TForm *opener) override
    {
        messages.emplace_back(caption, text);
        openers.push_back(opener);
    }

    static FakeBackend *current;
    std::vector<TForm *> realized;
    std::vector<std::pair<String, String>> messages;
    // The form each message was shown for.
    std::vector<const TForm *> openers;
    std::function<void()> duringRun;
    int terminated = 0;
    mutable std::map<std::string, std::string, std::less<>> files;
};
