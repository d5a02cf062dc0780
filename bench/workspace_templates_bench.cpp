// The My Actions page's typing path at a large size: 200 templates with 1 KB bodies, one
// keystroke written through the page's editor into the store (the list in memory, the row
// model, the restarted debounce), and the debounced save itself (encoding on the main thread,
// the atomic write with its fsync on the store's queue).
#include "workspace/MyActionsViewModel.h"
#include "workspace/TemplateStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace quorvane;

namespace {

constexpr int kTemplates = 200;

QList<EmailTemplate> library()
{
    QList<EmailTemplate> list;
    for (int i = 0; i < kTemplates; ++i) {
        QString body = QStringLiteral("Reply to the sender about request %1: thank them, confirm the next step, ").arg(i);
        // The added phrase is 50 characters long, so a body ends up with 1,024 to 1,073
        // characters.
        while (body.size() < 1024)
            body += QStringLiteral("and keep it short and friendly, in my usual tone. ");
        // The first nine templates get the numbers 1 to 9 and the remaining 191 get none.
        list.append({QUuid::createUuid(), QStringLiteral("Template %1").arg(i), body,
                     QStringLiteral("Notes for template %1").arg(i), i < 9 ? std::optional<int>(i + 1) : std::nullopt});
    }
    return list;
}

// The page holds a raw pointer to the store, so it is declared after it and destroyed first; the
// temporary folder goes last.
struct World {
    QTemporaryDir dir;
    std::unique_ptr<TemplateStore> store;
    std::unique_ptr<MyActionsViewModel> page;
    QList<EmailTemplate> templates = library();

    World()
    {
        QFile file(dir.filePath(QStringLiteral("Quorvane/templates.json")));
        // The folder must exist before the file is opened for writing, since opening does not
        // create it.
        QDir().mkpath(dir.filePath(QStringLiteral("Quorvane")));
        file.open(QIODevice::WriteOnly);
        file.write(encodeTemplates(templates));
        // The file must be closed, and so fully written, before the store is created over the same
        // folder. The benchmarks look templates up by the ids in this list.
        file.close();
        TemplateStore::Environment env;
        env.dataFolder = dir.filePath(QStringLiteral("Quorvane"));
        store = std::make_unique<TemplateStore>(env);
        MyActionsViewModel::Environment pageEnv;
        pageEnv.store = store.get();
        pageEnv.unavailableSlots = [] { return std::set<int>(); };
        page = std::make_unique<MyActionsViewModel>(pageEnv);
    }
};

void BM_KeystrokeIntoTheMiddleTemplate(benchmark::State& state)
{
    World world;
    // Entry 100 of 200, so a search through the list from either end passes about half of it.
    const QUuid id = world.templates.at(kTemplates / 2).id;
    MyActionEditor editor(*world.page, id);
    QString body = editor.body();
    for (auto _ : state) {
        // The body grows by one character per pass, as it does in real typing, so each call sets a
        // text that differs from the last.
        body.append(QLatin1Char('x'));
        editor.setBody(body);
    }
    if (world.store->find(id)->body != body)
        state.SkipWithError("the keystrokes did not reach the template");
    // Writes what the debounce still holds back, after the timed loop and before the temporary
    // folder goes away.
    world.store->flushPendingSave();
}
BENCHMARK(BM_KeystrokeIntoTheMiddleTemplate)->Unit(benchmark::kMicrosecond);

void BM_DebouncedSaveOfTheWholeList(benchmark::State& state)
{
    World world;
    const QUuid id = world.templates.at(3).id;
    MyActionEditor editor(*world.page, id);
    int n = 0;
    for (auto _ : state) {
        // The counter makes each name new, so no pass sets a value that is already there.
        editor.setName(QStringLiteral("Renamed %1").arg(++n));
        // Saves now instead of waiting for the debounce, so the delay is not part of the time.
        world.store->flushPendingSave();
    }
    if (!world.store->saveErrorText().isEmpty())
        state.SkipWithError("the save failed");
    const std::optional<QList<EmailTemplate>> onDisk =
        decodeTemplates([&] {
            QFile file(world.store->path());
            file.open(QIODevice::ReadOnly);
            return file.readAll();
        }());
    // A file that does not decode gives no value, which is tested before the comparison with the
    // list in memory.
    if (!onDisk || *onDisk != world.store->templates())
        state.SkipWithError("the file does not hold the list");
}
BENCHMARK(BM_DebouncedSaveOfTheWholeList)->Unit(benchmark::kMillisecond);

} // namespace
