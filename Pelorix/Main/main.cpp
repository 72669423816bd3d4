#include <QTextStream>

int main(int, char**)
{
    QTextStream(stdout)
        << "usage: pelorix [--json | --limits | --mic | --snapshot PATH [W H] [--tab NAME] | "
           "--snapshot-panel PATH | --snapshot-issues PATH | --snapshot-tabs DIR [W H]] "
           "[--demo] [graphite | classic]\n";
    return 0;
}
