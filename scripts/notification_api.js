// Notification page API: the `notification` module of the page bridge
// global object. Sending goes through the page's Notification (replaced by
// the notification module script); the other members are commands of the
// shell's notification module.
(function () {
  'use strict';

  const bridge = window['@@GLOBAL@@'];
  if (bridge === undefined) {
    return;
  }
  const core = bridge.core;

  function invoke(cmd, args) {
    return core.invoke(cmd, args);
  }

  class Schedule {
    static at(date, repeating = false, allowWhileIdle = false) {
      return { at: { date, repeating, allowWhileIdle }, interval: undefined, every: undefined };
    }

    static interval(interval, allowWhileIdle = false) {
      return { at: undefined, interval: { interval, allowWhileIdle }, every: undefined };
    }

    static every(kind, count, allowWhileIdle = false) {
      return { at: undefined, interval: undefined, every: { interval: kind, count, allowWhileIdle } };
    }
  }

  const ScheduleEvery = {
    Year: 'year',
    Month: 'month',
    TwoWeeks: 'twoWeeks',
    Week: 'week',
    Day: 'day',
    Hour: 'hour',
    Minute: 'minute',
    Second: 'second',
  };

  // A numeric enumeration that also maps each value back to its name.
  function numericEnum(entries) {
    const result = {};
    for (const [name, value] of entries) {
      result[name] = value;
      result[value] = name;
    }
    return result;
  }

  const Importance = numericEnum([['None', 0], ['Min', 1], ['Low', 2], ['Default', 3], ['High', 4]]);
  const Visibility = numericEnum([['Secret', -1], ['Private', 0], ['Public', 1]]);

  const notification = {
    sendNotification(options) {
      if (typeof options === 'string') {
        new window.Notification(options);
      } else {
        new window.Notification(options.title, options);
      }
    },
    async isPermissionGranted() {
      if (window.Notification.permission !== 'default') {
        return window.Notification.permission === 'granted';
      }
      return invoke('@@notification|is_permission_granted@@');
    },
    async requestPermission() {
      return window.Notification.requestPermission();
    },
    async registerActionTypes(types) {
      return invoke('@@notification|register_action_types@@', { types });
    },
    async pending() {
      return invoke('@@notification|get_pending@@');
    },
    async cancel(notifications) {
      return invoke('@@notification|cancel@@', { notifications });
    },
    async cancelAll() {
      return invoke('@@notification|cancel@@');
    },
    async active() {
      return invoke('@@notification|get_active@@');
    },
    async removeActive(notifications) {
      return invoke('@@notification|remove_active@@', { notifications });
    },
    async removeAllActive() {
      return invoke('@@notification|remove_active@@');
    },
    async createChannel(channel) {
      return invoke('@@notification|create_channel@@', { ...channel });
    },
    async removeChannel(id) {
      return invoke('@@notification|delete_channel@@', { id });
    },
    async channels() {
      return invoke('@@notification|list_channels@@');
    },
    async onNotificationReceived(callback) {
      return core.addPluginListener('notification', 'notification', callback);
    },
    async onAction(callback) {
      return core.addPluginListener('notification', 'actionPerformed', callback);
    },
    Schedule,
    ScheduleEvery,
    Importance,
    Visibility,
  };

  Object.defineProperty(bridge, 'notification', {
    value: Object.freeze(notification),
    writable: false,
    enumerable: false,
    configurable: false,
  });
})();
