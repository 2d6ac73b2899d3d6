#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/forms/Application.h"
#include "platform/forms/Bitmap.h"
#include "platform/forms/Form.h"
#include "platform/forms/headless/HeadlessBackend.h"
#include "tests/support/HeadlessScript.h"

namespace forms::testing {

// An application on the headless backend, and a way to run it to the end of
// its script.
struct HeadlessApp {
    headless::HeadlessBackend* backend;
    std::unique_ptr<Application> app;

    HeadlessApp() {
        auto owned = std::make_unique<headless::HeadlessBackend>();
        backend = owned.get();
        app = std::make_unique<Application>(std::move(owned));
        app->Initialize();
        app->Title = "Tovrel";
    }

    // A plain main form of the given client size.
    Form* MainForm(int width, int height, Color color = clBlack) {
        Form* form = app->CreateForm<Form>();
        form->ClientWidth = width;
        form->ClientHeight = height;
        form->Color = color;
        form->BorderStyle = BorderStyle::bsNone;
        return form;
    }

    // Runs `start` (by default Application::Run) until the script ends or
    // the process exits; returns the exit, if there was one. Steps that the
    // run never reached fail the test.
    std::optional<headless::ProcessExit> RunScript(const std::function<void()>& start = {}) {
        std::optional<headless::ProcessExit> ended;
        try {
            if (start) {
                start();
            } else {
                app->Run();
            }
        } catch (const headless::ScriptEnd&) {
        } catch (const headless::ProcessExit& exit) {
            ended = exit;
        }
        tovrel::test::ExpectWholeScriptRan(*backend);
        return ended;
    }
};

inline Bitmap Solid(int width, int height, Color color) {
    return Bitmap(width, height, std::vector<Color>(static_cast<std::size_t>(width) * height, color));
}

}  // namespace forms::testing
