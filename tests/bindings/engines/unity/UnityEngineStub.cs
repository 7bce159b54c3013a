// SPDX-License-Identifier: Apache-2.0
// A stand-in for the few of Unity's engine interfaces that the package's
// component and Editor window use, under their names, so that they compile
// and run under Mono: a GameObject that adds components and runs their
// messages as the engine does (by name, private ones too), the attributes
// the Inspector reads, UnityEvent, and the GUI calls the window makes.
using System;
using System.Collections.Generic;
using System.Reflection;

namespace UnityEngine
{
    public class Object
    {
    }

    public class ScriptableObject : Object
    {
    }

    public class Component : Object
    {
        public GameObject gameObject { get; internal set; }
    }

    public class Behaviour : Component
    {
        private bool isEnabled = true;

        // As the engine: OnEnable and OnDisable on a change, once active.
        public bool enabled
        {
            get => isEnabled;
            set
            {
                if (value != isEnabled)
                {
                    isEnabled = value;
                    GameObject.Message(this, value ? "OnEnable" : "OnDisable");
                }
            }
        }
    }

    public class MonoBehaviour : Behaviour
    {
    }

    public sealed class GameObject : Object
    {
        private readonly List<Component> components = new List<Component>();

        // Adds a component and sends it Awake and OnEnable, as the engine does.
        public T AddComponent<T>() where T : Component, new()
        {
            var component = new T { gameObject = this };
            components.Add(component);
            Message(component, "Awake");
            Message(component, "OnEnable");
            return component;
        }

        // One frame of the player loop: Update to every enabled behaviour.
        public void Frame()
        {
            foreach (Component component in components)
            {
                if (!(component is Behaviour behaviour) || behaviour.enabled)
                {
                    Message(component, "Update");
                }
            }
        }

        internal static void Message(Component component, string name)
        {
            MethodInfo method = component.GetType().GetMethod(
                name, BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic, null, Type.EmptyTypes, null);
            method?.Invoke(component, null);
        }
    }

    [AttributeUsage(AttributeTargets.Field)]
    public sealed class SerializeField : Attribute
    {
    }

    [AttributeUsage(AttributeTargets.Field)]
    public sealed class TooltipAttribute : Attribute
    {
        public TooltipAttribute(string tooltip)
        {
        }
    }

    [AttributeUsage(AttributeTargets.Field)]
    public sealed class MinAttribute : Attribute
    {
        public MinAttribute(float min)
        {
        }
    }

    [AttributeUsage(AttributeTargets.Class)]
    public sealed class AddComponentMenu : Attribute
    {
        public AddComponentMenu(string menuName)
        {
            componentMenu = menuName;
        }

        public string componentMenu { get; }
    }

    [AttributeUsage(AttributeTargets.Class)]
    public sealed class DisallowMultipleComponent : Attribute
    {
    }

    public class GUILayoutOption
    {
    }

    public static class GUILayout
    {
        public static bool Button(string text, params GUILayoutOption[] options) => false;
    }
}

namespace UnityEngine.Events
{
    public delegate void UnityAction<T0>(T0 arg0);

    public abstract class UnityEventBase
    {
    }

    [Serializable]
    public class UnityEvent<T0> : UnityEventBase
    {
        private UnityAction<T0> listeners;

        public void AddListener(UnityAction<T0> call) => listeners += call;

        public void RemoveListener(UnityAction<T0> call) => listeners -= call;

        public void Invoke(T0 arg0) => listeners?.Invoke(arg0);
    }
}
