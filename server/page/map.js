// The web map page: reads the service's capabilities, shows every served
// layer as a WMS layer in Leaflet (with a layer switcher), and answers a
// click with the features there (GetFeatureInfo) in a popup.
(function () {
  'use strict';
  var WMS_NS = 'http://www.opengis.net/wms';
  var service = '/wms';
  var status = document.getElementById('status');

  function childrenNamed(element, name) {
    var found = [];
    for (var node = element.firstElementChild; node; node = node.nextElementSibling) {
      if (node.namespaceURI === WMS_NS && node.localName === name) found.push(node);
    }
    return found;
  }
  function childText(element, name) {
    var found = childrenNamed(element, name);
    return found.length ? found[0].textContent : '';
  }
  function geographicBounds(layer) {
    var box = childrenNamed(layer, 'EX_GeographicBoundingBox')[0];
    if (!box) return null;
    return L.latLngBounds([parseFloat(childText(box, 'southBoundLatitude')),
                           parseFloat(childText(box, 'westBoundLongitude'))],
                          [parseFloat(childText(box, 'northBoundLatitude')),
                           parseFloat(childText(box, 'eastBoundLongitude'))]);
  }

  // One element per feature: a caption (layer and id) and a table of its
  // attributes. Built with text nodes only, so no value becomes markup.
  function featureElement(feature) {
    var box = document.createElement('div');
    box.className = 'feature-info';
    var caption = document.createElement('b');
    caption.textContent = feature.layer + ' ' + feature.id;
    box.appendChild(caption);
    var table = document.createElement('table');
    Object.keys(feature.properties).forEach(function (name) {
      var row = table.insertRow();
      var head = document.createElement('th');
      head.textContent = name;
      row.appendChild(head);
      var value = feature.properties[name];
      row.insertCell().textContent = value === null ? '' : String(value);
    });
    box.appendChild(table);
    return box;
  }

  function start(capabilities) {
    var root = capabilities.getElementsByTagNameNS(WMS_NS, 'Capability')[0];
    var top = root && childrenNamed(root, 'Layer')[0];
    if (!top) throw new Error('the capabilities list no layers');
    var map = L.map('map', { crs: L.CRS.EPSG3857, zoomSnap: 0.25 });
    var overlays = {};
    var queryable = {};
    var bounds = null;
    childrenNamed(top, 'Layer').forEach(function (mapLayer) {
      var mapBounds = geographicBounds(mapLayer);
      if (mapBounds) bounds = bounds ? bounds.extend(mapBounds) : mapBounds;
      childrenNamed(mapLayer, 'Layer').forEach(function (layer) {
        var name = childText(layer, 'Name');
        var wms = L.tileLayer.wms(service, {
          layers: name, styles: '', format: 'image/png', transparent: true,
          version: '1.3.0', maxZoom: 22
        });
        wms.wmsName = name;
        overlays[childText(mapLayer, 'Title') + ': ' + childText(layer, 'Title')] = wms;
        if (layer.getAttribute('queryable') === '1') queryable[name] = true;
        wms.addTo(map);
      });
    });
    L.control.layers(null, overlays, { collapsed: false }).addTo(map);
    map.fitBounds(bounds || L.latLngBounds([-1, -1], [1, 1]));

    map.on('click', function (event) {
      var names = [];
      map.eachLayer(function (layer) {
        if (layer.wmsName && queryable[layer.wmsName]) names.push(layer.wmsName);
      });
      if (!names.length) return;
      var size = map.getSize();
      var crs = map.options.crs;
      var southWest = crs.project(map.getBounds().getSouthWest());
      var northEast = crs.project(map.getBounds().getNorthEast());
      var point = event.containerPoint.round();
      var query = L.Util.getParamString({
        SERVICE: 'WMS', VERSION: '1.3.0', REQUEST: 'GetFeatureInfo',
        LAYERS: names.join(','), QUERY_LAYERS: names.join(','), STYLES: '',
        CRS: 'EPSG:3857',
        BBOX: [southWest.x, southWest.y, northEast.x, northEast.y].join(','),
        WIDTH: size.x, HEIGHT: size.y, I: point.x, J: point.y,
        INFO_FORMAT: 'application/json', FEATURE_COUNT: 5
      });
      fetch(service + query).then(function (response) { return response.json(); })
        .then(function (answer) {
          var content = document.createElement('div');
          content.id = 'feature-popup';
          if (!answer.features.length) content.textContent = 'No feature here.';
          answer.features.forEach(function (f) { content.appendChild(featureElement(f)); });
          L.popup().setLatLng(event.latlng).setContent(content).openOn(map);
        })
        .catch(function (error) { status.textContent = 'GetFeatureInfo failed: ' + error; });
    });
    status.textContent = Object.keys(overlays).length + ' layers';
    window.agentfileMap = map;
  }

  fetch(service + '?SERVICE=WMS&VERSION=1.3.0&REQUEST=GetCapabilities')
    .then(function (response) { return response.text(); })
    .then(function (text) {
      start(new DOMParser().parseFromString(text, 'application/xml'));
    })
    .catch(function (error) { status.textContent = 'The map cannot be shown: ' + error; });
})();
