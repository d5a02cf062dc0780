import QtQuick

// A card header and a message row over the results' made-up sample, made out of sight before
// results come, so that the first real cards find their types, symbols and fonts ready.
Column {
    id: warmUp
    required property var results
    readonly property var sample: results.sampleEntry

    SenderCardEntry {
        results: warmUp.results
        index: 0
        lane: "clear"
        groupId: "sample"
        card: warmUp.sample.card
        row: warmUp.sample.row
        rowIndex: -1
        lastInCard: false
    }
    SenderCardEntry {
        results: warmUp.results
        index: 1
        lane: "clear"
        groupId: "sample"
        card: warmUp.sample.card
        row: warmUp.sample.row
        rowIndex: 0
        lastInCard: true
    }
}
