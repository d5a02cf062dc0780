import QtQuick; Item { property var providersPane }
